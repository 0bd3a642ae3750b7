/*
 * Tests the text forms of picture and folder identifiers: a fixed prefix followed by fields joined
 * with '+', where the last field, the relative path, takes the rest of the text. Size and
 * modification time must round-trip exactly, whatever the process locale. The time token is the
 * shortest decimal that still shows a fraction. The tests also check how leniently malformed
 * fields are parsed.
 */
#include "pictures/folders/FileSystemIdentifier.h"

#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace zeb {
namespace {

struct RoundTrip {
    std::int64_t size;
    double time;
    std::string bookmark;
    std::string relativePath;
};

// Paths hold '+', quotes and non-ASCII text. The times need many digits, e.g. 1700000000.123456,
// or are tiny, like 1e-7.
const RoundTrip roundTrips[] = {
    {1234, 1700000000.0, "B1", "plain.jpg"},
    {0, 0.0, "B1", "a+b/c+d.jpg"},
    {7, 1700000000.123456, "B+2", "Holiday/Beach/\"quoted\" 'name'.jpg"},
    {9000000000, 12.25, "B3", "Straße/日本/été+été.png"},
    {1, 1e-7, "B4", "+leading/trailing+"},
};

void expectRoundTrips() {
    for (const auto& c : roundTrips) {
        PictureIdentifier written{c.size, c.time, c.bookmark, c.relativePath};
        auto text = written.text();
        auto read = PictureIdentifier::parse(text);
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(read->size, c.size) << text;
        // Exact equality of doubles, so the time token must carry every digit needed to read back
        // the same value.
        EXPECT_EQ(read->modificationTime, c.time) << text; // exactly, not approximately
        // A '+' in the bookmark cannot be told from a separator, so bookmark and path are compared
        // only when the bookmark holds none. A '+' in the path is fine because the path is the
        // last field.
        if (c.bookmark.find('+') == std::string::npos) {
            EXPECT_EQ(read->bookmark, c.bookmark) << text;
            EXPECT_EQ(read->relativePath, c.relativePath) << text;
        }
    }
}

TEST(FileSystemIdentifier, PictureIdentifiersRoundTripExactly) {
    expectRoundTrips();
}

TEST(FileSystemIdentifier, TimeTokenIsShortestWithFraction) {
    EXPECT_EQ(PictureIdentifier::timeToken(12.0), "12.0");
    EXPECT_EQ(PictureIdentifier::timeToken(12.25), "12.25");
    EXPECT_EQ(PictureIdentifier::timeToken(0.0), "0.0");
    EXPECT_EQ(PictureIdentifier::timeToken(1700000000.5), "1700000000.5");
    EXPECT_EQ(PictureIdentifier::timeToken(1700000000.0), "1700000000.0"); // no "1.7e+09"
    EXPECT_EQ(PictureIdentifier::timeToken(1e-7), "0.0000001");
    // The layout is prefix, size, time, bookmark and path, each joined by '+'.
    EXPECT_EQ((PictureIdentifier{5, 12.0, "A", "x.jpg"}.text()), "ZEFileSystemSourcePrefix+5+12.0+A+x.jpg");
}

TEST(FileSystemIdentifier, CommaDecimalLocaleChangesNothing) {
    // Build a comma-decimal locale for this test; GTK sets the user's locale at start.
    test::TestProfile profile;
    auto localeDir = profile.root() + "/locales";
    // A de_DE locale is compiled into the temporary profile, and LOCPATH points setlocale at it.
    // The variable is unset afterwards, and the test is skipped if the locale cannot be built or
    // set.
    auto command = "localedef -i de_DE -f UTF-8 " + localeDir + "/de_DE.UTF-8 >/dev/null 2>&1";
    std::system(("mkdir -p " + localeDir).c_str());
    bool built = std::system(command.c_str()) == 0;
    setenv("LOCPATH", localeDir.c_str(), 1);
    const char* set = built ? std::setlocale(LC_ALL, "de_DE.UTF-8") : nullptr;
    unsetenv("LOCPATH");
    if (!set) {
        GTEST_SKIP() << "no comma-decimal locale could be built";
    }
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(PictureIdentifier::timeToken(12.25), "12.25");
    EXPECT_EQ(PictureIdentifier::parse("ZEFileSystemSourcePrefix+3+12.25+A+x")->modificationTime, 12.25);
    expectRoundTrips();
    // Puts back the C locale so later tests in the process format with a dot.
    std::setlocale(LC_ALL, "C");
}

TEST(FileSystemIdentifier, PictureIdentifierTokens) {
    struct Case {
        const char* text;
        bool valid;
        std::int64_t size;
        double time;
        const char* bookmark;
        const char* path;
    };
    // Parsing is lenient: a bad size reads as 0, and a comma or nan time reads as 0, yet the
    // identifier is still valid. Fewer than four fields after the prefix is invalid.
    const Case cases[] = {
        {"ZEFileSystemSourcePrefix+12+3.5+B+a/b.jpg", true, 12, 3.5, "B", "a/b.jpg"},
        {"ZEFileSystemSourcePrefix+x12+3.5+B+c.jpg", true, 0, 3.5, "B", "c.jpg"},
        {"ZEFileSystemSourcePrefix+12+3,5+B+c.jpg", true, 12, 0, "B", "c.jpg"},
        {"ZEFileSystemSourcePrefix+12+nan+B+c.jpg", true, 12, 0, "B", "c.jpg"},
        {"ZEFileSystemSourcePrefix+12+3.5+B+a+b+c", true, 12, 3.5, "B", "a+b+c"},
        {"ZEFileSystemSourcePrefix+12+3.5+B", false, 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        auto read = PictureIdentifier::parse(c.text);
        ASSERT_EQ(read.has_value(), c.valid) << c.text;
        if (read) {
            EXPECT_EQ(read->size, c.size) << c.text;
            EXPECT_EQ(read->modificationTime, c.time) << c.text;
            EXPECT_EQ(read->bookmark, c.bookmark) << c.text;
            EXPECT_EQ(read->relativePath, c.path) << c.text;
        }
    }
}

TEST(FileSystemIdentifier, FolderIdentifiers) {
    // After the bookmark the path takes the rest, '+' included. An empty path after the trailing
    // '+' names the bookmark's own folder, and a missing second '+' is invalid.
    auto nested = FolderIdentifier::parse("ZEFileSystemSourcePrefix+A+b+c");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->bookmark, "A");
    EXPECT_EQ(nested->relativePath, "b+c");
    auto root = FolderIdentifier::parse("ZEFileSystemSourcePrefix+A+");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->relativePath, "");
    EXPECT_EQ(root->text(), "ZEFileSystemSourcePrefix+A+");
    EXPECT_FALSE(FolderIdentifier::parse("ZEFileSystemSourcePrefix+A"));
    EXPECT_EQ((FolderIdentifier{"B1", "Holiday/Beach"}.text()), "ZEFileSystemSourcePrefix+B1+Holiday/Beach");
}

} // namespace
} // namespace zeb
