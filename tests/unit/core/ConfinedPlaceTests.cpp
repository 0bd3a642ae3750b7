/*
 * Checks that ConfinedPlace::open resolves a relative path under a root folder only while every
 * step stays inside it. It follows links that point back inside and refuses links, `..` steps or
 * missing folders that lead elsewhere. The fixture builds one tree that every test shares. The
 * later tests check that an opened place keeps using the folder it checked, and that it can make
 * missing folders when asked.
 */
#include "core/files/ConfinedPlace.h"
#include "core/files/FileContents.h"
#include "core/files/PartialItem.h"

#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zeb {
namespace {

namespace fs = std::filesystem;

class ConfinedPlaceTest : public testing::Test {
protected:
    ConfinedPlaceTest() {
        profile.writeFile("root/a/file.txt", "inside");
        profile.writeFile("outside/file.txt", "outside");
        // inner-link is an absolute link back into root, out-link is an absolute link to the
        // sibling outside folder, and out-file is a relative link whose target climbs out of root.
        fs::create_directory_symlink(root + "/a", root + "/inner-link");
        fs::create_directory_symlink(profile.root() + "/outside", root + "/out-link");
        fs::create_symlink("../outside/file.txt", root + "/out-file");
    }
    test::TestProfile profile;
    // root and outside read profile, which is declared first and so is built first; all three are
    // ready before the constructor body runs.
    std::string root = profile.root() + "/root";
    std::string outside = profile.root() + "/outside";
};

TEST_F(ConfinedPlaceTest, OpensWhatStaysInsideAndRefusesWhatLeadsOut) {
    struct Case {
        std::string relative;
        bool opens;
        bool exists;
    };
    // Each case gives the relative path, whether open succeeds and whether the opened entry
    // exists. The empty path opens root itself and a missing last entry still opens. Any `..` step
    // is refused even when it lands back inside, and a missing folder is refused because making
    // folders is not asked for.
    const Case cases[] = {
        {"a/file.txt", true, true},        {"/a/./file.txt", true, true},   {"inner-link/file.txt", true, true},
        {"a/missing.txt", true, false},    {"", true, true},                {"a/../a/file.txt", false, false},
        {"out-link/file.txt", false, false}, {"out-link", false, false},    {"out-file", false, false},
        {"missing/file.txt", false, false},
    };
    for (const auto& c : cases) {
        auto place = ConfinedPlace::open(root, c.relative);
        ASSERT_EQ(place.has_value(), c.opens) << c.relative;
        if (place) {
            EXPECT_EQ(place->exists(), c.exists) << c.relative;
        }
    }
    auto file = ConfinedPlace::open(root, "inner-link/file.txt");
    EXPECT_EQ(FileContents::read(file->objectPath()), "inside");
    // The display path keeps the link name as given rather than the folder it resolves to.
    EXPECT_EQ(file->displayPath(), root + "/inner-link/file.txt");
    // The third argument asks for missing folders to be made; the refusal must come before any is
    // made outside, as the next check shows.
    EXPECT_FALSE(ConfinedPlace::open(root, "out-link/new/deeper.txt", true));
    EXPECT_FALSE(fs::exists(outside + "/new"));
}

// The folder is checked and then used as the same open folder: a link swapped in for it
// afterwards does not take the write outside.
TEST_F(ConfinedPlaceTest, ALinkSwappedInAfterTheCheckIsNotFollowed) {
    auto place = ConfinedPlace::open(root, "a/new.txt");
    ASSERT_TRUE(place);
    // The real folder moves away and a link to outside takes its name, after open has already
    // checked the path.
    fs::rename(root + "/a", root + "/a-moved");
    fs::create_directory_symlink(outside, root + "/a");
    ASSERT_TRUE(PartialItem::writeFile(place->entryPath(), "written", nullptr));
    EXPECT_FALSE(fs::exists(outside + "/new.txt"));
    EXPECT_EQ(FileContents::read(root + "/a-moved/new.txt"), "written");
}

TEST_F(ConfinedPlaceTest, MakesMissingFoldersInside) {
    auto place = ConfinedPlace::open(root, "x/y/z.txt", true);
    ASSERT_TRUE(place);
    EXPECT_FALSE(place->exists());
    EXPECT_TRUE(fs::is_directory(root + "/x/y"));
}

} // namespace
} // namespace zeb
