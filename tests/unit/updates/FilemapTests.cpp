/*
 * Checks the update-side data types: comparing an installed and an updated RDWFilemap,
 * RDWFilemap's JSON encoding and decoding, the string-list property list, and ReachabilityCompat's
 * mapping to a connection type. mapOf builds a map from path and md5 pairs, and pathsOf extracts
 * the paths of a file list, so cases can be written as tables.
 */
#include "updates/FilemapComparison.h"
#include "updates/RDWFilemap.h"
#include "updates/ReachabilityCompat.h"
#include "updates/StringListPropertyList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zeb::test {
namespace {

using testing::UnorderedElementsAreArray;

// Every file gets timestamp 1 and the same size, 10 by default, and the map's own ts is 1.
RDWFilemap mapOf(const std::vector<std::pair<std::string, std::string>>& pathsAndMd5, std::int64_t size = 10) {
    std::vector<File> files;
    for (const auto& [path, md5] : pathsAndMd5) {
        files.push_back({path, md5, 1, size});
    }
    return RDWFilemap{1, files};
}

std::vector<std::string> pathsOf(const std::vector<File>& files) {
    std::vector<std::string> paths;
    for (const auto& file : files) {
        paths.push_back(file.path);
    }
    return paths;
}

TEST(FilemapComparison, FindsMissingChangedAndGoneFilesByChecksumText) {
    struct Case {
        const char* name;
        RDWFilemap installed;
        RDWFilemap updated;
        std::vector<std::string> missing;
        std::vector<std::string> gone;
    };
    // missing lists paths that are new in updated or whose md5 differs; gone lists installed paths
    // absent from updated. A map whose files are nullopt counts as empty, so every installed path
    // is gone; a default installed map makes every updated path missing.
    const Case cases[] = {
        {"changed and new", mapOf({{"a.js", "1"}, {"b.js", "2"}}), mapOf({{"a.js", "1"}, {"b.js", "3"}, {"c.js", "4"}}),
         {"b.js", "c.js"}, {}},
        {"gone only", mapOf({{"a.js", "1"}, {"old.css", "5"}}), mapOf({{"a.js", "1"}}), {}, {"old.css"}},
        {"identical", mapOf({{"a.js", "1"}}), mapOf({{"a.js", "1"}}), {}, {}},
        {"checksums compare as text", mapOf({{"a.js", "ABC"}}), mapOf({{"a.js", "abc"}}), {"a.js"}, {}},
        {"new map without files", mapOf({{"a.js", "1"}}), RDWFilemap{5, std::nullopt}, {}, {"a.js"}},
        {"nothing installed", RDWFilemap{}, mapOf({{"a.js", "1"}}), {"a.js"}, {}},
    };
    for (const auto& testCase : cases) {
        auto comparison = FilemapComparison::compare(testCase.installed, testCase.updated);
        EXPECT_THAT(pathsOf(comparison.missingFiles), UnorderedElementsAreArray(testCase.missing)) << testCase.name;
        EXPECT_THAT(comparison.pathsToDelete, UnorderedElementsAreArray(testCase.gone)) << testCase.name;
    }
}

TEST(FilemapComparison, TheMissingSizeSumsTheMissingFilesOnly) {
    RDWFilemap installed = mapOf({{"a.js", "1"}, {"b.js", "2"}});
    RDWFilemap updated{1, std::vector<File>{{"a.js", "1", 1, 10}, {"b.js", "3", 1, 20}, {"c.js", "4", 1, 30}}};
    // b.js changed (20) and c.js is new (30), giving 50; the unchanged a.js and its 10 bytes are
    // not counted.
    EXPECT_EQ(FilemapComparison::compare(installed, updated).missingSize(), 50);
}

TEST(RDWFilemap, EncodesKeysInOrderAndLeavesOutAbsentOnes) {
    RDWFilemap filemap{7, std::vector<File>{{"a.js", "m", 3, 4}}};
    // Keys come out in the order ts then files, and path, md5, ts, size within each file. A
    // default map has no keys at all and encodes as an empty object.
    EXPECT_EQ(filemap.encode(), R"({"ts":7,"files":[{"path":"a.js","md5":"m","ts":3,"size":4}]})");
    EXPECT_EQ(RDWFilemap{}.encode(), "{}");
    auto decoded = RDWFilemap::decode(filemap.encode());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->ts, 7);
    EXPECT_EQ(decoded->entries(), *filemap.files);
}

// Found by fuzzing: a number beyond the 64-bit range was converted with undefined behaviour.
TEST(RDWFilemap, NumbersBeyondSixtyFourBitsAreRefusedAndFractionsCut) {
    // 7.7e75 and -1e300 lie far outside int64. 1e20 and 9.3e18 both exceed the int64 maximum of
    // 9223372036854775807, so none of these maps decodes.
    for (const char* text : {R"({"ts": 7.7e75})", R"({"ts": -1e300})",
                             R"({"files": [{"path": "a", "md5": "m", "ts": 1e20, "size": 1}]})",
                             R"({"files": [{"path": "a", "md5": "m", "ts": 1, "size": 9.3e18}]})"}) {
        EXPECT_FALSE(RDWFilemap::decode(text)) << text;
    }
    // Fractions are truncated: 12.75 becomes 12 and 3.5 becomes 3.
    auto cut = RDWFilemap::decode(R"({"ts": 12.75, "files": [{"path": "a", "md5": "m", "ts": 3.5, "size": 2}]})");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->ts, 12);
    EXPECT_EQ(cut->entries().at(0).ts, 3);
}

TEST(StringListPropertyList, RoundTripsPathsWithMarkupCharacters) {
    // Ampersands, angle brackets and quotes must survive as XML text and come back unchanged.
    std::vector<std::string> paths{"/img/a&b.png", "x<y>.js", "\"q\".css"};
    auto plist = StringListPropertyList::encode(paths);
    EXPECT_NE(plist.find("<plist version=\"1.0\">"), std::string::npos);
    EXPECT_EQ(StringListPropertyList::decode(plist), paths);
    EXPECT_EQ(StringListPropertyList::decode(StringListPropertyList::encode({})), std::vector<std::string>{});
    // Empty text, a plist without an array and an unclosed string element all decode to nullopt
    // rather than a partial list.
    for (const char* broken : {"", "<plist><dict/></plist>", "<plist><array><string>a</array></plist>"}) {
        EXPECT_EQ(StringListPropertyList::decode(broken), std::nullopt) << broken;
    }
}

TEST(ReachabilityCompat, MapsTheMonitorStateToTheConnectionType) {
    struct Case {
        bool available;
        bool metered;
        bool full;
        const char* type;
    };
    // Without availability the type is NONE whatever the other flags are. Available, not metered
    // and not full gives UNKNOWN. Full gives CELL when metered and WIFI otherwise.
    const Case cases[] = {
        {false, false, true, "NONE"}, {false, true, false, "NONE"}, {true, false, false, "UNKNOWN"},
        {true, true, true, "CELL"},   {true, false, true, "WIFI"},
    };
    for (const auto& testCase : cases) {
        auto status = ReachabilityCompat::statusOf(testCase.available, testCase.metered, testCase.full);
        EXPECT_EQ(ReachabilityCompat::connectionType(status), testCase.type)
            << testCase.available << testCase.metered << testCase.full;
    }
    // Built with no monitor, the object reports NONE and is not reachable.
    ReachabilityCompat withoutMonitor(nullptr);
    EXPECT_EQ(withoutMonitor.connectionType(), "NONE");
    EXPECT_FALSE(withoutMonitor.isReachable());
}

} // namespace
} // namespace zeb::test
