/*
 * Tests the database storage for an updated bundle: migration when the database is opened,
 * rollback of a failing schema, deletion of listed paths, rebuilding of folder rows, storage of
 * the file map, and setting aside an unreadable database file. The helpers run SQL through the
 * storage's own queue, so tests inspect the database the storage has open. Each test gets its
 * database path from the fixture's fresh profile.
 */
#include "support/LogLines.h"
#include "StorageTest.h"

#include "storage/UpdatedBundleStorage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace zeb::test {
namespace {

using testing::ElementsAre;

class UpdatedBundleStorageTest : public StorageTest {
protected:
    // Collects the first column of each metadata row; a finished migration is expected to leave
    // exactly one row holding 1.
    static std::vector<std::int64_t> versions(UpdatedBundleStorage& database) {
        std::vector<std::int64_t> rows;
        database.queue().inDatabase([&](DatabaseConnection& connection) {
            auto query = connection.prepare("SELECT * FROM metadata");
            while (query.nextRow()) {
                rows.push_back(query.integer(0));
            }
        });
        return rows;
    }
    static std::string pragma(UpdatedBundleStorage& database, const std::string& name) {
        std::string value;
        database.queue().inDatabase([&](DatabaseConnection& connection) {
            auto query = connection.prepare("PRAGMA " + name);
            if (query.nextRow()) {
                value = query.text(0);
            }
        });
        return value;
    }
};

TEST_F(UpdatedBundleStorageTest, ANewDatabaseIsMigratedOnceToVersion1) {
    auto path = databasePath("update.db");
    {
        LogLines log;
        UpdatedBundleStorage database(path, schemaScript());
        EXPECT_TRUE(logged(log, spdlog::level::info, "f:prepareDatabase – Migration complete"));
        EXPECT_THAT(versions(database), ElementsAre(1));
        // A new database is expected to use write-ahead logging.
        EXPECT_EQ(pragma(database, "journal_mode"), "wal");
        EXPECT_EQ(pragma(database, "synchronous"), "1") << "NORMAL";
        ASSERT_TRUE(database.createFile("x", "kept.js", true));
    }
    LogLines log;
    // A second open logs no migration and keeps the single version row and the stored file.
    UpdatedBundleStorage reopened(path, schemaScript());
    EXPECT_FALSE(logged(log, spdlog::level::info, "Migration complete"));
    EXPECT_THAT(versions(reopened), ElementsAre(1));
    EXPECT_TRUE(reopened.fileExists("kept.js"));
}

TEST_F(UpdatedBundleStorageTest, AFailedMigrationIsRolledBackAndLogged) {
    LogLines log;
    // The schema forgets the metadata table, so recording the version fails.
    UpdatedBundleStorage database(databasePath("update.db"), "CREATE TABLE tbl_file (path TEXT);");
    EXPECT_TRUE(logged(log, spdlog::level::warn, "f:prepareDatabase – Error: "));
    bool hasTables = true;
    database.queue().inDatabase([&](DatabaseConnection& connection) {
        // Not even tbl_file remains, so the whole migration ran as one transaction and was undone.
        hasTables = connection.prepare("SELECT * FROM sqlite_master WHERE type = 'table'").nextRow();
    });
    EXPECT_FALSE(hasTables);
}

TEST_F(UpdatedBundleStorageTest, DeletesListedFilesByTheirPathWithoutTheLeadingSlash) {
    UpdatedBundleStorage database(databasePath("update.db"), schemaScript());
    ASSERT_TRUE(database.createFile("old", "img/old.png", true));
    ASSERT_TRUE(database.createFile("new", "img/new.png", true));
    // The leading slash is removed before matching, and an unknown path is skipped without failing
    // the other deletions.
    database.deleteFiles({"/img/old.png", "/never/stored.png"});
    EXPECT_FALSE(database.fileExists("img/old.png"));
    EXPECT_TRUE(database.fileExists("img/new.png"));
}

TEST_F(UpdatedBundleStorageTest, FolderRowsAreRebuiltFromTheLastInstallationOnly) {
    UpdatedBundleStorage database(databasePath("update.db"), schemaScript());
    database.createDirectories({"img", "css/themes"});
    LogLines log;
    // This call replaces the rows of the first call; "Dircount: 1" counts the single folder given
    // here.
    database.createDirectories({"fonts"});
    EXPECT_TRUE(logged(log, spdlog::level::info, "Dircount: 1"));
    EXPECT_TRUE(database.directoryExists("fonts"));
    EXPECT_FALSE(database.directoryExists("img"));
    EXPECT_FALSE(database.directoryExists("css/themes"));
}

TEST_F(UpdatedBundleStorageTest, TheFileMapIsStoredCompressedUnderItsName) {
    UpdatedBundleStorage database(databasePath("update.db"), schemaScript());
    const std::string map = R"({"ts":7,"files":[]})";
    database.updateFilemap("rdw-filemap.json", map);
    // Reading the map returns the original text, while its record is marked compressed.
    EXPECT_EQ(*database.data(std::string("rdw-filemap.json")), map);
    EXPECT_EQ(database.fileRecord(std::string("rdw-filemap.json")).compressed, true);
}

TEST_F(UpdatedBundleStorageTest, ADamagedDatabaseIsMovedAsideAndAFreshOneStarts) {
    auto path = databasePath("update.db");
    // 4096 bytes of 'x' are not a database file.
    const std::string garbage(4096, 'x');
    FileContents::writeAtomically(path, garbage);
    LogLines log;
    // Returns true after renaming the file with a "damaged-" suffix; the bytes are kept unchanged.
    EXPECT_TRUE(UpdatedBundleStorage::setAsideIfDamaged(path));
    EXPECT_TRUE(logged(log, spdlog::level::err, "cannot be used"));
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(profile.root())) {
        if (entry.path().filename().string().starts_with("update.db.damaged-")) {
            aside.push_back(entry.path().string());
        }
    }
    // Exactly one set-aside file is expected.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(FileContents::read(aside[0]), garbage) << "kept for a diagnosis";

    {
        // A new database is created at the freed path.
        UpdatedBundleStorage fresh(path, schemaScript());
        EXPECT_TRUE(fresh.createFile("x", "a.js", true));
    }
    // A usable database stays in place, and its data survives.
    EXPECT_FALSE(UpdatedBundleStorage::setAsideIfDamaged(path)) << "a sound database stays";
    EXPECT_TRUE(UpdatedBundleStorage(path, schemaScript()).fileExists("a.js"));
}

} // namespace
} // namespace zeb::test
