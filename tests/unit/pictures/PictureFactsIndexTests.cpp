/*
 * Tests for PictureFactsIndex, a store of picture facts (pixel size, date, png flag) kept in an
 * SQLite file and keyed by each file's identity: device, inode, size and modification time. A
 * CountingReader makes facts from the path and counts its calls, so each test can tell whether the
 * index answered from its store or asked the reader. The fixture's factsOf hands the index a batch
 * of files with their keys, plus a callback that reads the file at a given position. The tests
 * cover facts kept across a restart, facts dropped when a file changes, files that are not
 * regular, failed reads, the capacity limit, and damaged store files.
 */
#include "pictures/metadata/PictureFactsIndex.h"
#include "storage/DatabaseConnection.h"

#include "support/TestProfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace zeb {
namespace {

using Facts = PictureFactsIndex::Facts;

// Facts made up from the path, so that what the index answers shows where it came from.
class CountingReader {
public:
    // Width is the path's length and height is 7, so facts differ from file to file. png is set
    // when the path's last character is 'g'.
    std::optional<Facts> operator()(const std::string& path) {
        ++reads;
        // The date has a fractional part, so the equality checks after a restart prove that the
        // store keeps the quarter second.
        return Facts{PixelSize{static_cast<std::int64_t>(path.size()), 7}, 1'500'000'000.25, path.back() == 'g'};
    }
    // The count lives in the fixture, so it spans every index instance that a test opens on the
    // same database.
    std::atomic<int> reads{0};
};

class PictureFactsIndexTest : public testing::Test {
protected:
    // Returns the full path of the written file below the profile's pictures folder.
    std::string file(const std::string& name, const std::string& contents = "bytes") {
        return profile.writeFile("pictures/" + name, contents);
    }
    // Each key comes straight from keyOf, even for paths that name no regular file, so the index
    // sees exactly what keyOf gives.
    std::vector<PictureFactsIndex::File> files(const std::vector<std::string>& paths) {
        std::vector<PictureFactsIndex::File> result;
        for (const auto& path : paths) {
            result.push_back({path, PictureFactsIndex::keyOf(path)});
        }
        return result;
    }
    std::vector<std::optional<Facts>> factsOf(PictureFactsIndex& index, const std::vector<std::string>& paths) {
        // The callback gets a position in the batch; paths is captured by value so the lambda has
        // its own copy.
        return index.factsOf(files(paths), [this, paths](std::size_t i) { return reader(paths[i]); });
    }

    test::TestProfile profile;
    // Every index in a test opens this same file, which is how a restart is simulated.
    std::string databasePath = profile.root() + "/cache/picture-facts.sqlite";
    CountingReader reader;
};

TEST_F(PictureFactsIndexTest, WhatWasReadOnceIsKnownAfterARestartWithoutReadingAgain) {
    std::vector<std::string> paths = {file("a.jpg"), file("b.png"), file("c.jpeg")};
    std::vector<std::optional<Facts>> first;
    {
        // Scoped so that the first index is destroyed before the restarted one opens the same
        // file.
        PictureFactsIndex index(databasePath, 100);
        first = factsOf(index, paths);
        EXPECT_EQ(reader.reads, 3);
    }
    PictureFactsIndex restarted(databasePath, 100);
    auto second = factsOf(restarted, paths);
    // Still 3 reads: the restarted index answered all three files from the file on disk.
    EXPECT_EQ(reader.reads, 3);
    ASSERT_EQ(second.size(), 3u);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        ASSERT_TRUE(second[i]) << paths[i];
        EXPECT_EQ(second[i]->size, first[i]->size);
        EXPECT_EQ(second[i]->date, first[i]->date);
        EXPECT_EQ(second[i]->png, first[i]->png);
    }
    // paths[1] is "b.png", whose last character is 'g', so its stored png flag must be true.
    EXPECT_TRUE(restarted.find(paths[1])->png);
}

TEST_F(PictureFactsIndexTest, AFileChangedSinceIsReadAnew) {
    auto resized = file("resized.jpg", "short");
    auto touched = file("touched.jpg", "same size");
    PictureFactsIndex index(databasePath, 100);
    factsOf(index, {resized, touched});
    // Only the length changes here, so the size alone must make the stored facts stale.
    std::ofstream(resized) << "a longer content";
    // touched keeps its size, and only its modification time moves, to 1,000,000 seconds after the
    // epoch.
    struct timeval times[2] = {{1'000'000, 0}, {1'000'000, 0}};
    ASSERT_EQ(utimes(touched.c_str(), times), 0);
    // find gives nothing once the file no longer matches the key stored with its facts.
    EXPECT_FALSE(index.find(resized));
    EXPECT_FALSE(index.find(touched));
    factsOf(index, {resized, touched});
    // 2 reads for the first batch plus 2 fresh reads for the changed files gives 4.
    EXPECT_EQ(reader.reads, 4);
}

TEST_F(PictureFactsIndexTest, WhatIsNoRegularFileIsNeitherReadNorKept) {
    auto fifo = profile.root() + "/pictures/fifo.jpg";
    // Writing a file first creates the pictures folder, which mkfifo needs as a parent.
    file("placeholder.jpg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    PictureFactsIndex index(databasePath, 100);
    // A fifo, a missing file and the folder itself: none is a regular file, so none may reach the
    // reader.
    auto facts = factsOf(index, {fifo, profile.root() + "/pictures/missing.jpg", profile.root() + "/pictures"});
    EXPECT_EQ(reader.reads, 0);
    for (const auto& one : facts) {
        EXPECT_FALSE(one);
    }
}

TEST_F(PictureFactsIndexTest, AFileThatCannotBeReadIsAskedAgainNextTime) {
    auto broken = file("broken.jpg");
    PictureFactsIndex index(databasePath, 100);
    // This reader always fails. If the failure were stored, the next call would not reach the
    // counting reader.
    auto none = index.factsOf(files({broken}), [](std::size_t) { return std::optional<Facts>(); });
    EXPECT_FALSE(none.front());
    factsOf(index, {broken});
    // One read shows that the earlier failure was not remembered.
    EXPECT_EQ(reader.reads, 1);
}

TEST_F(PictureFactsIndexTest, HoldsAtMostItsCapacityForgettingTheOldestFirst) {
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        paths.push_back(file(std::to_string(i) + ".jpg"));
    }
    // Capacity 3, with five files added one batch at a time.
    PictureFactsIndex index(databasePath, 3);
    for (const auto& path : paths) {
        factsOf(index, {path});
    }
    // The first two files added are the ones forgotten.
    EXPECT_FALSE(index.find(paths[0]));
    EXPECT_FALSE(index.find(paths[1]));
    for (int i = 2; i < 5; ++i) {
        EXPECT_TRUE(index.find(paths[i])) << i;
    }
}

// Whatever lies in the index file, the index answers what the files say and rebuilds itself.
TEST_F(PictureFactsIndexTest, ADamagedIndexIsRebuiltNeverTrusted) {
    auto picture = file("picture.jpg");
    // The key is taken from the real file, so the forged rows below match it exactly and would be
    // used if trusted.
    auto key = *PictureFactsIndex::keyOf(picture);
    struct Case {
        const char* name;
        std::string script; // run on a fresh database; empty: the file holds `bytes`
        std::string bytes;
    };
    // Builds a store in the expected layout, with one row for this very file at the given width
    // and height 5.
    auto row = [&](const std::string& width) {
        return "CREATE TABLE facts (device INTEGER NOT NULL, inode INTEGER NOT NULL, size INTEGER NOT NULL,"
               " modified INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL, date REAL,"
               " png INTEGER NOT NULL, UNIQUE (device, inode));"
               "INSERT INTO facts VALUES (" +
               std::to_string(key.device) + "," + std::to_string(key.inode) + "," + std::to_string(key.size) + "," +
               std::to_string(key.modified) + "," + width + ",5,NULL,0); PRAGMA user_version = 1;";
    };
    // Two cases write raw bytes, and three run SQL that leaves a readable database with unusable
    // contents.
    std::vector<Case> cases = {
        {"not a database", "", std::string(8192, 'x')},
        {"a truncated database header", "", std::string("SQLite format 3\0\x10\x00", 18)},
        {"another layout", "CREATE TABLE facts (name TEXT); PRAGMA user_version = 9;", ""},
        {"an impossible entry", row("0"), ""},
        {"a negative size", row("-4"), ""},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        // Each case starts with no database file at all.
        std::remove(databasePath.c_str());
        if (one.script.empty()) {
            std::ofstream(databasePath, std::ios::binary) << one.bytes;
        } else {
            std::string message;
            auto database = DatabaseConnection::open(databasePath, DatabaseConnection::Mode::readWrite, message);
            ASSERT_TRUE(database && database->execute(one.script, &message)) << message;
        }
        // Resets the count for each case, since the reader is shared across cases.
        reader.reads = 0;
        PictureFactsIndex index(databasePath, 100);
        auto facts = factsOf(index, {picture});
        ASSERT_TRUE(facts.front());
        EXPECT_EQ(facts.front()->size, (PixelSize{static_cast<std::int64_t>(picture.size()), 7}));
        // Exactly one read: whatever the file held, it was not taken as the answer.
        EXPECT_EQ(reader.reads, 1);
        PictureFactsIndex restarted(databasePath, 100);
        // The rebuilt store kept the fresh facts, so a new index finds them without reading.
        EXPECT_TRUE(restarted.find(picture));
    }
}

} // namespace
} // namespace zeb
