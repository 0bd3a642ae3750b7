/*
 * Tests the SQLite-backed file storage. Files go into tbl_file with their parent folder, size and
 * a compressed flag, folders go into tbl_dir, and every statement runs on the database queue. The
 * tests cover which paths are compressed, how paths are normalised, folder and file listings,
 * reading back, HTTP responses, damaged rows, clearing, SQL failures and concurrent use. The
 * shipped application bundle must read its database and refuse every write, and a missing bundle
 * database must stop the program.
 */
#include "support/LogLines.h"
#include "ResponseRecorder.h"
#include "StorageTest.h"

#include "storage/ApplicationBundleStorage.h"
#include "storage/DeflateCodec.h"
#include "storage/UpdatedBundleStorage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace zeb::test {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

// One tbl_file row as read back. found stays false and the numbers stay -1 when no row matches.
struct StoredRow {
    bool found = false;
    std::string parentDir;
    std::int64_t compressed = -1;
    std::int64_t size = -1;
};

class DatabaseStorageTest : public StorageTest {
protected:
    UpdatedBundleStorage database{databasePath("files.db"), schemaScript()};

    // Reads the row directly with SQL, so the test sees what was stored rather than what the
    // storage API reports.
    StoredRow row(const std::string& path) {
        StoredRow stored;
        database.queue().inDatabase([&](DatabaseConnection& connection) {
            auto query = connection.prepare("SELECT parent_dir, compressed, size FROM tbl_file WHERE path = ?");
            query.bindText(1, path);
            if (query.nextRow()) {
                stored = {true, query.text(0), query.integer(1), query.integer(2)};
            }
        });
        return stored;
    }
    // Runs raw SQL on the queue to plant rows or drop tables that the API would not produce.
    void execute(const std::string& sql) {
        database.queue().inDatabase([&](DatabaseConnection& connection) {
            std::string error;
            ASSERT_TRUE(connection.execute(sql, &error)) << error;
        });
    }
};

TEST_F(DatabaseStorageTest, OnlyTheLowerCaseJsonExtensionIsStoredCompressed) {
    // 2000 spaces make the JSON compress well, so the stored size is clearly smaller than the
    // text.
    const std::string json = R"({"pages":[)" + std::string(2000, ' ') + "]}";
    struct Case {
        const char* path;
        bool compressed;
    };
    for (const auto& [path, compressed] : {
             // Only a path ending in lower-case .json with a name before it is compressed. Upper
             // case, a later extension, .jsonp and a bare .json are not.
             Case{"config/app.json", true},
             Case{"img/a.JSON", false},
             Case{"img/a.json.png", false},
             Case{"data.jsonp", false},
             Case{"conf/.json", false},
         }) {
        ASSERT_TRUE(database.createFile(json, path, true)) << path;
        auto stored = row(path);
        ASSERT_TRUE(stored.found) << path;
        EXPECT_EQ(stored.compressed, compressed ? 1 : 0) << path;
        // Compressed rows store the size deflated at level 5 and plain rows the raw length;
        // reading back gives the original text in both cases.
        auto expectedSize = compressed ? DeflateCodec::compress(json, 5)->size() : json.size();
        EXPECT_EQ(stored.size, static_cast<std::int64_t>(expectedSize)) << path;
        EXPECT_EQ(*database.data(std::string(path)), json) << path;
    }
    EXPECT_LT(row("config/app.json").size, static_cast<std::int64_t>(json.size()));
}

TEST_F(DatabaseStorageTest, EmptyBytesAreNotStored) {
    // Writing empty bytes reports success but stores no row, so the file does not exist.
    ASSERT_TRUE(database.createFile("", "empty.js", true));
    EXPECT_FALSE(row("empty.js").found);
    EXPECT_FALSE(database.fileExists("empty.js"));
}

TEST_F(DatabaseStorageTest, LeadingAndTrailingSlashesAndEscapesAddressOneRow) {
    // Outer slashes are trimmed and %20 is decoded, so all four spellings address the row fonts/a
    // b.woff with parent fonts.
    ASSERT_TRUE(database.createFile("font", "/fonts/a b.woff/", true));
    EXPECT_TRUE(row("fonts/a b.woff").found);
    EXPECT_EQ(row("fonts/a b.woff").parentDir, "fonts");
    for (const char* path : {"/fonts/a b.woff", "fonts/a b.woff", "fonts/a b.woff/", "fonts/a%20b.woff"}) {
        EXPECT_TRUE(database.fileExists(path)) << path;
        EXPECT_EQ(database.url(path), "fonts/a b.woff") << path;
    }
    // "//" keeps one leading slash; an invalid escape is no URL at all.
    EXPECT_FALSE(database.fileExists("//fonts/a b.woff"));
    // In 100% the % is not followed by two hex digits, so it is not a valid escape and yields no
    // URL. '/' and '' trim to nothing and also yield none.
    EXPECT_EQ(DatabaseStorage::normalizedURL("100%.png"), std::nullopt);
    EXPECT_EQ(DatabaseStorage::normalizedURL("/"), std::nullopt);
    EXPECT_EQ(DatabaseStorage::normalizedURL(""), std::nullopt);
}

TEST_F(DatabaseStorageTest, AFolderRowIsAnItemButNotAFile) {
    // A folder row is found by url and directoryExists, but fileExists reads tbl_file only.
    ASSERT_TRUE(database.createDirectory("/fonts/", true));
    EXPECT_EQ(database.url("fonts"), "fonts");
    EXPECT_FALSE(database.fileExists("fonts"));
    EXPECT_TRUE(database.directoryExists("/fonts"));
    EXPECT_FALSE(database.url("other"));
    EXPECT_FALSE(database.directoryExists("other"));
}

TEST_F(DatabaseStorageTest, FileListingNeedsTheFolderRowAndMatchesTheParentExactly) {
    ASSERT_TRUE(database.createFile("a", "fonts/a.woff", true));
    ASSERT_TRUE(database.createFile("b", "fonts/b.woff", true));
    ASSERT_TRUE(database.createFile("c", "fonts/sub/c.woff", true));
    ASSERT_TRUE(database.createFile("i", "index.html", true));
    // fileNames needs the folder row in tbl_dir before it lists anything.
    EXPECT_TRUE(database.fileNames("fonts").empty()) << "no tbl_dir row yet";

    ASSERT_TRUE(database.createDirectory("fonts", true));
    // Only direct children are listed: fonts/sub/c.woff has parent fonts/sub, not fonts.
    EXPECT_THAT(database.fileNames("fonts"), UnorderedElementsAre("fonts/a.woff", "fonts/b.woff"));
    EXPECT_EQ(row("index.html").parentDir, "") << "a top-level file belongs to the top folder";
}

TEST_F(DatabaseStorageTest, FolderListingIsAPrefixMatchWithLikeSemantics) {
    for (const char* folder : {"font", "fonts", "fonts/sub", "Fonts2", "f_nt", "img"}) {
        ASSERT_TRUE(database.createDirectory(folder, true));
    }
    // Siblings sharing the prefix come along, and LIKE ignores the case of ASCII letters.
    EXPECT_THAT(database.directoryNames("font"), UnorderedElementsAre("font", "fonts", "fonts/sub", "Fonts2"));
    EXPECT_THAT(database.directoryNames("fonts"), UnorderedElementsAre("fonts", "fonts/sub", "Fonts2"));
    EXPECT_THAT(database.directoryNames("img"), ElementsAre("img"));
    // The folder itself must exist exactly; "_" inside it then matches any character.
    EXPECT_TRUE(database.directoryNames("FONT").empty());
    EXPECT_TRUE(database.directoryNames("missing").empty());
    // Once f_nt exists, '_' in the pattern matches any single character, so font, fonts, fonts/sub
    // and Fonts2 come along.
    EXPECT_THAT(database.directoryNames("f_nt"),
                UnorderedElementsAre("f_nt", "font", "fonts", "fonts/sub", "Fonts2"));
}

TEST_F(DatabaseStorageTest, RemovalRemovesNothingButReportsMissingFiles) {
    ASSERT_TRUE(database.createFile("x", "a.js", true));
    // removeItem on a stored file reports success while the row stays; a missing path reports
    // fileNotFound.
    EXPECT_TRUE(database.removeItem("a.js"));
    EXPECT_TRUE(database.fileExists("a.js"));
    auto removed = database.removeItem("b.js");
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), FileStorageError::fileNotFound);
}

TEST_F(DatabaseStorageTest, ServesStoredBytesAnd404ForNullOrMissingData) {
    ASSERT_TRUE(database.createFile(R"({"a":1})", "data/page.json", true));
    // A row with NULL data counts as absent for fileExists and is served as 404.
    execute("INSERT INTO tbl_file (path, parent_dir, compressed, size, data) "
            "VALUES ('null.js', '', 0, 0, NULL)");
    EXPECT_FALSE(database.fileExists("null.js"));
    struct Case {
        const char* url;
        int status;
        const char* body;
    };
    for (const auto& [url, status, body] : {
             Case{"data/page.json", 200, R"({"a":1})"},
             Case{"null.js", 404, "File not found"},
             Case{"absent.js", 404, "File not found"},
         }) {
        ResponseRecorder recorder;
        // The recorder captures the response the handler receives, and each case also checks the
        // credentials CORS header.
        database.respondWithContent(url, recorder.handler(), {});
        auto response = recorder.response();
        EXPECT_EQ(response.status, status) << url;
        EXPECT_EQ(response.bodyText(), body) << url;
        EXPECT_EQ(response.header("Access-Control-Allow-Credentials"), "true");
    }
}

TEST_F(DatabaseStorageTest, UnreadableCompressedBytesAreReturnedAsStored) {
    // A row marked compressed whose bytes do not inflate is returned as stored by data().
    execute("INSERT INTO tbl_file (path, parent_dir, compressed, size, data) "
            "VALUES ('broken.json', '', 1, 3, X'616263')");
    EXPECT_EQ(*database.data(std::string("broken.json")), "abc");
}

TEST_F(DatabaseStorageTest, ADamagedCompressedRowIsServedAs500AndLogged) {
    execute("INSERT INTO tbl_file (path, parent_dir, compressed, size, data) "
            "VALUES ('broken.json', '', 1, 3, X'616263')");
    LogLines log;
    ResponseRecorder recorder;
    // respondWithContent answers the same row with 500 and storage error 110, sends none of the
    // stored bytes, and logs one error naming the path.
    database.respondWithContent("broken.json", recorder.handler(), {});
    auto response = recorder.response();
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.bodyText().find("abc"), std::string::npos);
    EXPECT_EQ(response.header("X-File-Storage-Error"), "110");
    auto errors = log.at(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().find("broken.json"), std::string::npos) << errors.front();
}

TEST_F(DatabaseStorageTest, ClearingFilesEmptiesBothTablesAndClearingFoldersOnlyOne) {
    ASSERT_TRUE(database.createFile("x", "a/x.js", true));
    ASSERT_TRUE(database.createDirectory("a", true));
    // clearFolders empties only tbl_dir, so the file survives.
    ASSERT_TRUE(database.clearFolders());
    EXPECT_FALSE(database.directoryExists("a"));
    EXPECT_TRUE(database.fileExists("a/x.js"));

    ASSERT_TRUE(database.createDirectory("a", true));
    // clearFiles empties both tables, so the folder row added again is gone too.
    ASSERT_TRUE(database.clearFiles());
    EXPECT_FALSE(database.directoryExists("a"));
    EXPECT_FALSE(database.fileExists("a/x.js"));
}

TEST_F(DatabaseStorageTest, FailedStatementsAreLoggedAndReadAsAbsent) {
    // With both tables dropped every statement fails: lookups read as absent and writes return
    // errors.
    execute("DROP TABLE tbl_file; DROP TABLE tbl_dir;");
    LogLines log;
    EXPECT_FALSE(database.fileExists("a.js"));
    EXPECT_FALSE(database.directoryExists("a"));
    auto written = database.createFile("x", "a.js", true);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), FileStorageError::defaultError);
    EXPECT_FALSE(database.createDirectory("a", true));
    EXPECT_FALSE(database.clearFiles());
    // Each failing operation logs its own message, at warn for the storage calls and at err for
    // the database layer.
    EXPECT_TRUE(logged(log, spdlog::level::warn, "f: fileResult – Error: "));
    EXPECT_TRUE(logged(log, spdlog::level::warn, "f: directoryResult – Error: "));
    EXPECT_TRUE(logged(log, spdlog::level::err, "Database Error: "));
    EXPECT_TRUE(logged(log, spdlog::level::warn, "f:createDirectory – Error: "));
    EXPECT_TRUE(logged(log, spdlog::level::warn,
                             "f:clearFileTable – Entries were unable to be completely removed. "));
}

TEST_F(DatabaseStorageTest, ConcurrentWritersAndReadersAreSerialised) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Four threads each write and read back 50 JSON files. Any mismatch counts as a failure, so
    // work on the shared queue must keep each write whole.
    for (int writer = 0; writer < 4; ++writer) {
        threads.emplace_back([&, writer] {
            for (int index = 0; index < 50; ++index) {
                auto path = "w" + std::to_string(writer) + "/" + std::to_string(index) + ".json";
                if (!database.createFile(R"({"n":)" + std::to_string(index) + "}", path, true) ||
                    *database.data(path) != R"({"n":)" + std::to_string(index) + "}") {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
}

class ApplicationBundleStorageTest : public StorageTest {};

TEST_F(ApplicationBundleStorageTest, ReadsTheShippedDatabaseAndRefusesEveryWrite) {
    auto path = makeDatabase("bundle.db", {{"index.json", R"({"v":1})"}, {"js/app.js", "run()"}}, {"js"});
    // The shipped bundle is protected and cannot modify files, but it still reads its rows and
    // listings.
    ApplicationBundleStorage bundle(path);
    EXPECT_TRUE(bundle.isProtected());
    EXPECT_FALSE(bundle.canModifyFiles());
    EXPECT_EQ(*bundle.data(std::string("index.json")), R"({"v":1})");
    EXPECT_THAT(bundle.fileNames("js"), ElementsAre("js/app.js"));

    auto source = profile.writeFile("source.js", "new()");
    struct Case {
        std::function<FileStorageStatus()> operation;
        const char* message;
    };
    // Each write path returns defaultError and logs its own message. Afterwards nothing new exists
    // and the old file remains.
    for (const auto& [operation, message] : std::vector<Case>{
             {[&] { return bundle.createFile("new()", "js/new.js", true); }, "Cannot create file in application bundle"},
             {[&] { return bundle.createFileFrom(source, "js/new.js", true); }, "Cannot create file in application bundle"},
             {[&] { return bundle.createDirectory("css", true); }, "Cannot create directories in application bundle"},
             {[&] { return bundle.removeItem("js/app.js"); }, "Cannot remove files in application bundle"},
         }) {
        LogLines log;
        auto result = operation();
        ASSERT_FALSE(result) << message;
        EXPECT_EQ(result.error(), FileStorageError::defaultError);
        EXPECT_TRUE(logged(log, spdlog::level::err, message));
    }
    EXPECT_FALSE(bundle.fileExists("js/new.js"));
    EXPECT_FALSE(bundle.directoryExists("css"));
    EXPECT_TRUE(bundle.fileExists("js/app.js"));
}

TEST(ApplicationBundleStorageDeathTest, AMissingBundleDatabaseStopsTheProgram) {
    // The threadsafe style re-runs the test binary for the child, so the death happens in a fresh
    // process even when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Creating a fresh profile and asking for the shared bundle storage must abort with a message
    // naming the missing bundle path.
    EXPECT_DEATH(
        {
            TestProfile profile;
            ApplicationBundleStorage::shared();
        },
        "sync/bundleStorage/bundle.db is missing");
}

} // namespace
} // namespace zeb::test
