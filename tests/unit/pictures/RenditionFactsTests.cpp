/*
 * Checks that a rendition's checksum and size are computed by of and then remembered for that
 * file. The facts are forgotten once another file is renamed over the path or the file is removed.
 * A lookup in the shared cache must not make the facts forgotten.
 */
#include "core/files/Hashing.h"
#include "pictures/render/RenditionCache.h"
#include "pictures/render/RenditionFacts.h"

#include "PictureFixtures.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zeb {
namespace {

TEST(RenditionFacts, KnownUntilAnotherFileTakesThePlace) {
    test::TestProfile profile;
    auto rendition = profile.root() + "/100.jpg";
    test::PictureFixtures::writeJpeg(rendition, 10, 6);
    // A freshly written file has no remembered facts until of has read it.
    EXPECT_FALSE(RenditionFacts::remembered(rendition));

    auto facts = RenditionFacts::of(rendition);
    EXPECT_EQ(facts.checksum, checksumOfFile(rendition));
    EXPECT_EQ(facts.resizedWidth, 10);
    EXPECT_EQ(facts.resizedHeight, 6);
    // Using a rendition sets its times; the facts stay known.
    ASSERT_TRUE(RenditionCache::shared().lookup(rendition));
    auto known = RenditionFacts::remembered(rendition);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->checksum, facts.checksum);

    // A new rendition is written beside and renamed into place.
    auto beside = profile.root() + "/.new";
    test::PictureFixtures::writeJpeg(beside, 12, 6);
    // The rename puts a different file at the path, so the old facts no longer apply and of reads
    // width 12 afresh.
    ASSERT_EQ(std::rename(beside.c_str(), rendition.c_str()), 0);
    EXPECT_FALSE(RenditionFacts::remembered(rendition));
    EXPECT_EQ(RenditionFacts::of(rendition).resizedWidth, 12);

    std::remove(rendition.c_str());
    EXPECT_FALSE(RenditionFacts::remembered(rendition));
}

} // namespace
} // namespace zeb
