/*
 * Drives the incremental update manager through the UpdateScenario fixture, which supplies the
 * updated database, the local server's filemap and missing-files URLs, makeManager and
 * updateFileList. A new program version must clear the installed files. A file-list check must
 * write the missing list, the delete list and the previous and current maps into the folder.
 * Unusable answers from a fixed-answer server must change nothing. The missing-files step must
 * skip the server when nothing is missing and fail when there is no list.
 */
#include "UpdateScenario.h"

#include "server/LocalHttpServer.h"
#include "updates/StringListPropertyList.h"

#include <gmock/gmock.h>

namespace zeb::test {
namespace {

using testing::ElementsAre;

class IncrementalUpdateManagerTest : public testing::Test, public UpdateScenario {
protected:
    LogLines log;
};

TEST_F(IncrementalUpdateManagerTest, ANewProgramVersionStartsFromTheShippedFiles) {
    ASSERT_TRUE(updated->createFile("stale", "stale.js", true));
    // The stored 3.2.0 differs from the version the test expects afterwards, 3.2.1, so makeManager
    // handles this as a new program version.
    DeviceStorageManager::shared().set(DeviceStorageKey::versionNumber, "3.2.0");
    int changes = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        notification_names::incrementalUpdateManagerDidChange, NotificationCenter::Delivery::postingThread,
        [&](const Notification&) { ++changes; });
    ScopedObservation observation(NotificationCenter::defaultCenter(), token);

    makeManager();
    EXPECT_TRUE(rows(*updated, "tbl_file").empty());
    EXPECT_EQ(DeviceStorageManager::shared().text(DeviceStorageKey::versionNumber), "3.2.1");
    // 100 is the ts of the installed map, which the previous-map check further down also reads.
    EXPECT_EQ(DeviceStorageManager::shared().optionalInteger(DeviceStorageKey::installedTimeStamp), 100);
    EXPECT_EQ(changes, 1);

    // The same version keeps the installed files.
    ASSERT_TRUE(updated->createFile("fresh", "fresh.js", true));
    // The stored version now matches, so this second manager must keep fresh.js.
    makeManager();
    EXPECT_TRUE(updated->fileExists("fresh.js"));
}

TEST_F(IncrementalUpdateManagerTest, AFileListReportsWhatIsMissingAndWritesTheListsOfTheSecondStep) {
    makeManager();
    auto first = updateFileList(filemapURL());
    EXPECT_EQ(first.error, std::nullopt);
    EXPECT_EQ(first.timestamp, serverTimestamp());
    // 2 is the size of b.js, the only file whose checksum differs; old.css exists only in the
    // installed map and goes into the delete list.
    EXPECT_EQ(first.size, 2) << "b.js only";
    EXPECT_EQ(DeviceStorageManager::shared().optionalInteger(DeviceStorageKey::latestTimeStamp), serverTimestamp());

    auto missing = RDWFilemap::decode(*FileContents::read(folderFile("missingFilesList.json")));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->ts, serverTimestamp());
    // The entry's ts is copied from the decoded entry itself, so only path, md5 and size are
    // checked.
    EXPECT_EQ(missing->entries(), (std::vector<File>{{"b.js", hashedKey("B2"), missing->entries()[0].ts, 2}}));
    EXPECT_EQ(StringListPropertyList::decode(*FileContents::read(folderFile("filesToDelete.plist"))),
              std::vector<std::string>{"old.css"});
    // The first check keeps the installed map as the previous one, the next the first download.
    EXPECT_EQ(RDWFilemap::decode(*FileContents::read(folderFile("previous-rdw-filemap.json")))->ts, 100);
    auto firstDownload = FileContents::read(folderFile("rdw-filemap.json"));
    updateFileList(filemapURL());
    // After the second check, previous-rdw-filemap.json holds exactly the bytes the first check
    // downloaded.
    EXPECT_EQ(FileContents::read(folderFile("previous-rdw-filemap.json")), firstDownload);
}

// Answers every request with a fixed status and body.
class FixedAnswerServer {
public:
    // Status and body are captured by value because the handler runs after the constructor has
    // returned.
    FixedAnswerServer(int status, std::string body)
        : server_([status, body](LocalHttpServer::IncomingRequest& incoming) {
              incoming.responder->send(HttpResponse::data(body, "application/json", status));
          }) {
        // The port that listen returns is kept, or 0 when it returns none.
        port_ = server_.listen(0, nullptr).value_or(0);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/rdw-filemap.json"; }

private:
    LocalHttpServer server_;
    int port_ = 0;
};

TEST_F(IncrementalUpdateManagerTest, AFileListThatCannotBeUsedChangesNothing) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        GeneralError expected;
    };
    // Unparseable text, an entry lacking md5 and a path listed twice give io, and status 500 gives
    // httpStatusError. In every case the timestamp stays 0 and no rdw-filemap.json is written.
    const Case cases[] = {
        {"not JSON", 200, "<html>", GeneralError::io},
        {"an entry without its md5", 200, R"({"ts":3,"files":[{"path":"a.js","ts":1,"size":1}]})", GeneralError::io},
        {"a path listed twice", 200,
         R"({"ts":3,"files":[{"path":"a.js","md5":"1","ts":1,"size":1},{"path":"a.js","md5":"2","ts":1,"size":1}]})",
         GeneralError::io},
        {"a server error", 500, "{}", GeneralError::httpStatusError},
    };
    makeManager();
    for (const auto& testCase : cases) {
        // Each case gets its own server, which goes away at the end of the iteration.
        FixedAnswerServer answering(testCase.status, testCase.body);
        auto outcome = updateFileList(answering.url());
        EXPECT_EQ(outcome.error, testCase.expected) << testCase.name;
        EXPECT_EQ(outcome.timestamp, 0) << testCase.name;
        EXPECT_FALSE(std::filesystem::exists(folderFile("rdw-filemap.json"))) << testCase.name;
    }
}

TEST_F(IncrementalUpdateManagerTest, AMapWithoutTimeStampReportsAndStoresZero) {
    makeManager();
    // A map without ts still succeeds; the timestamp is both reported and stored as 0.
    FixedAnswerServer answering(200, R"({"files":[]})");
    auto outcome = updateFileList(answering.url());
    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_EQ(outcome.timestamp, 0);
    EXPECT_EQ(outcome.size, 0);
    EXPECT_EQ(DeviceStorageManager::shared().optionalInteger(DeviceStorageKey::latestTimeStamp), 0);
}

TEST_F(IncrementalUpdateManagerTest, MissingFilesAreRequestedOnlyWhenSomeAreMissing) {
    // With webapp/b.js removed first, the check reports a missing size of 0. The missing-files
    // step must then finish with no progress reports and no archive fetched.
    std::filesystem::remove(path("webapp/b.js"));
    makeManager();
    auto check = updateFileList(filemapURL());
    EXPECT_EQ(check.size, 0);

    bool done = false;
    // outcome starts as unknown so a completion that never ran cannot pass as success.
    std::optional<GeneralError> outcome = GeneralError::unknown;
    int progressReports = 0;
    auto count = [&](double) { ++progressReports; };
    manager->updateMissingFiles(missingFilesURL(), count, count, [&](std::optional<GeneralError> error) {
        outcome = error;
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(outcome, std::nullopt);
    EXPECT_EQ(progressReports, 0);
    EXPECT_EQ(server->archivesServed(), 0);
}

TEST_F(IncrementalUpdateManagerTest, WithoutAFileListTheMissingFilesStepFailsWithIo) {
    makeManager();
    std::optional<GeneralError> outcome;
    // No file-list check ran, so no missing list exists; both progress callbacks are null and only
    // the completion sets outcome.
    manager->updateMissingFiles(missingFilesURL(), nullptr, nullptr, [&](auto error) { outcome = error; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome, GeneralError::io);
}

} // namespace
} // namespace zeb::test
