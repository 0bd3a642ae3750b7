/*
 * Tests a reader that runs a read callback against a SQLite database that another connection may
 * be writing at the same moment. The fixture seeds an Items table with one row, opens writer
 * connections set up like a photo manager's, and counts rows through the reader. The tests expect
 * four things. A read during which the database changed is run again. A non-empty rollback journal
 * fails the read with an input/output error and stays on disk. A writer with no busy timeout never
 * finds the database locked while reads go on. A write-ahead-log database stays writable between
 * reads.
 */
#include "photolibraries/LiveDatabaseReader.h"
#include "photolibraries/shotwell/ShotwellImageSource.h"
#include "photolibraries/shotwell/ShotwellLibrary.h"

#include "LibraryFixtures.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace zeb {
namespace {

using test::FixtureTable;

class LiveReader : public testing::Test {
protected:
    // Rewrites the one-row Items table before each test, so every count starts from 1.
    void SetUp() override {
        test::writeFixtureDatabase(database, {FixtureTable{"Items", {"id INTEGER PRIMARY KEY", "name TEXT"},
                                                           {{std::int64_t(1), std::string("one")}}}});
    }

    // A connection as the photo manager has it: rollback journal, no busy timeout.
    sqlite3* openWriter() const {
        sqlite3* writer = nullptr;
        sqlite3_open(database.c_str(), &writer);
        // With a zero busy timeout, any lock conflict returns SQLITE_BUSY at once instead of
        // waiting. A lock held by the reader therefore shows up directly as a failed write.
        sqlite3_busy_timeout(writer, 0);
        return writer;
    }

    // Counts rows through the reader and answers -1 when no row comes back. The callback hands the
    // statement's error text back and returns false on an error. Any failure of the read is also
    // recorded as a test failure.
    std::int64_t count(LiveDatabaseReader& reader) const {
        std::int64_t rows = -1;
        auto failure = reader.read([&rows](DatabaseConnection& connection, std::string& error) {
            auto statement = connection.prepare("SELECT count(*) FROM Items");
            rows = statement.nextRow() ? statement.integer(0) : -1;
            // The error text stays empty when the statement reports no error.
            error = statement.error().value_or("");
            return !statement.error();
        });
        EXPECT_FALSE(failure) << (failure ? failure->description : "");
        return rows;
    }

    test::TestProfile profile;
    // Members are initialised in declaration order, so profile exists before its root is used for
    // this path.
    std::string database = profile.root() + "/live.db";
};

// The first run inserts a second row from its own connection while the read is open. The reader is
// expected to notice the change and call the callback once more, which then sees both rows.
TEST_F(LiveReader, AReadDuringWhichTheDatabaseChangedIsRepeated) {
    LiveDatabaseReader reader(database);
    int runs = 0;
    std::string seen;
    auto failure = reader.read([&](DatabaseConnection& connection, std::string&) {
        auto statement = connection.prepare("SELECT group_concat(name) FROM Items");
        seen = statement.nextRow() ? statement.text(0) : "";
        // Only the first run writes. A write on every run would change the database each time, and
        // the read would never settle.
        if (++runs == 1) {
            auto* writer = openWriter();
            sqlite3_exec(writer, "INSERT INTO Items VALUES (2, 'two')", nullptr, nullptr, nullptr);
            sqlite3_close(writer);
        }
        return true;
    });
    EXPECT_FALSE(failure);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(seen, "one,two");
}

TEST_F(LiveReader, AnActiveJournalIsWaitedForAndLeftAlone) {
    auto journal = database + "-journal";
    // In rollback-journal mode, a non-empty file named after the database plus "-journal" marks a
    // write that may still be in progress.
    std::ofstream(journal) << "journal header bytes";
    LiveDatabaseReader reader(database);
    int runs = 0;
    auto failure = reader.read([&runs](DatabaseConnection&, std::string&) { return ++runs > 0; });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, GeneralError::io);
    // The callback never ran: the read was refused before any query.
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(std::filesystem::exists(journal)) << "a reader never rolls back another program's journal";

    // An emptied journal, as a truncating writer leaves it between writes, is not a write.
    std::ofstream(journal, std::ios::trunc).close();
    // Truncated to zero bytes, the journal no longer blocks the read, and the seeded row is
    // counted.
    EXPECT_EQ(count(reader), 1);
}

// A writer thread commits every millisecond with no busy timeout while this thread reads through
// both the image source and the library.
TEST_F(LiveReader, AWriterWithoutBusyTimeoutNeverFindsTheDatabaseLocked) {
    test::ShotwellFixture fixture;
    // 200 photos in event 1 give the album at least 50 ids for the photos call below.
    for (int i = 1; i <= 200; ++i) {
        fixture.photos.push_back({.id = i, .file = "/p" + std::to_string(i) + ".jpg", .exposure = i, .event = 1});
    }
    fixture.extraTables = {test::ShotwellFixture::events({{1, "Busy"}}),
                           test::ShotwellFixture::tags({{1, "/T", {1, 2, 3}}})};
    fixture.write(database);

    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    std::atomic<int> lockedCommits{0};
    std::thread writer([&] {
        auto* connection = openWriter();
        // Writer ids start at 1000, clear of the fixture's ids 1 to 200.
        for (int i = 1000; !stop.load(); ++i) {
            // Each transaction both inserts a photo and renames the event, so a read can overlap a
            // change to either table.
            auto sql = "BEGIN; INSERT INTO PhotoTable (id, filename, exposure_time, orientation, event_id) VALUES (" +
                       std::to_string(i) + ", '/w" + std::to_string(i) + ".jpg', " + std::to_string(i) +
                       ", 1, 1); UPDATE EventTable SET name = 'n" + std::to_string(i) + "'; COMMIT;";
            int status = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr);
            // A busy or locked status means a reader held a lock the writer needed. The rollback
            // ends the open transaction so the next BEGIN does not fail as nested.
            if (status == SQLITE_BUSY || status == SQLITE_LOCKED) {
                ++lockedCommits;
                sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
            } else if (status == SQLITE_OK) {
                ++commits;
            }
            // A photo manager commits in bursts, not back to back without end.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sqlite3_close(connection);
    });

    ShotwellImageSource source(database);
    ShotwellLibrary library(database);
    int reads = 0;
    int failedReads = 0;
    // Both sides must get on while the other works: at least 20 reads and 100 commits, on a
    // machine however busy, before a deadline only a stalled side would reach.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The loop runs until both sides reach their counts, or until the deadline.
    while ((reads < 20 || commits.load() < 100) && std::chrono::steady_clock::now() < deadline) {
        failedReads += test::rootsOf(source) ? 0 : 1;
        auto content = library.shownAlbumContent(*ShotwellAlbum::parse("event:1"));
        failedReads += content ? 0 : 1;
        if (content) {
            // Takes the first 50 ids of the event, which holds at least the 200 fixture photos.
            auto photos = library.photos(std::vector<std::int64_t>(content->ids.begin(), content->ids.begin() + 50));
            // One loop can add up to three failures while reads grows by one, so the final check
            // is strict. For example, 20 loops allow only 2 failed steps in all.
            failedReads += photos && photos->size() == 50 ? 0 : 1;
        }
        ++reads;
    }
    // stop is set before join; otherwise the writer loop never ends and join would block forever.
    stop = true;
    writer.join();

    EXPECT_EQ(lockedCommits.load(), 0);
    EXPECT_GE(commits.load(), 100);
    EXPECT_GE(reads, 20);
    // A read that found no quiet moment in its retries may fail; it must stay the exception.
    EXPECT_LE(failedReads, reads / 10);
}

TEST_F(LiveReader, AWriteAheadLogDatabaseIsReadWithoutLockingOutItsWriter) {
    test::writeFixtureDatabase(database, {FixtureTable{"Items", {"id INTEGER PRIMARY KEY", "name TEXT"},
                                                       {{std::int64_t(1), std::string("one")}}}},
                               true);
    // The writer connects before the first read and stays open across both reads. Its insert must
    // still succeed with a zero timeout, and the second count must see it.
    auto* writer = openWriter();
    LiveDatabaseReader reader(database);
    EXPECT_EQ(count(reader), 1);
    EXPECT_EQ(sqlite3_exec(writer, "INSERT INTO Items VALUES (2, 'two')", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(count(reader), 2);
    sqlite3_close(writer);
}

} // namespace
} // namespace zeb
