/*
 * Checks that Shotwell album names and digiKam group names parse and print back unchanged, and
 * that both parsers refuse text they would not have produced themselves.
 */
#include "photolibraries/digikam/DigikamGroup.h"
#include "photolibraries/shotwell/ShotwellAlbum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeb {
namespace {

// Group names come back from the page inside identifiers: only what the sources made reads back.
TEST(GroupNames, ReadBackExactlyAndRefuseEverythingElse) {
    // search:9223372036854775807 carries the largest signed 64-bit value, which must still parse.
    for (const std::string name : {"all", "tags", "event:0", "tag:12", "search:9223372036854775807"}) {
        auto album = ShotwellAlbum::parse(name);
        ASSERT_TRUE(album) << name;
        EXPECT_EQ(album->text(), name);
    }
    for (const std::string name : {"tags", "root:3", "album:0", "tag:7"}) {
        auto group = DigikamGroup::parse(name);
        ASSERT_TRUE(group) << name;
        EXPECT_EQ(group->text(), name);
    }
    // Refused names cover: empty text, a missing id, signs, spaces, trailing or dotted text, upper
    // case, hex, an id beyond 64 bits, a bare kind and an unknown kind.
    const std::vector<std::string> refused = {"",        "tag:",     "tag:-1", "tag:+1",  "tag:1x",
                                              "tag: 1",  "tag:1 ",   "tag:..", "TAG:1",   "tag:99999999999999999999",
                                              "album",   "other:1",  "tag:0x1"};
    for (const auto& name : refused) {
        EXPECT_FALSE(ShotwellAlbum::parse(name)) << name;
        EXPECT_FALSE(DigikamGroup::parse(name)) << name;
    }
}

} // namespace
} // namespace zeb
