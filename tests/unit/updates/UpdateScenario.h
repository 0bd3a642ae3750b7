/*
 * Provides a fixture for incremental web-content updates, built on UpdateEnvironment. It creates a
 * shipped bundle database, an empty updated database, and a content server over a webapp folder.
 * makeManager builds an IncrementalUpdateManager over both databases. updateFileList turns the
 * manager's callback into a return value by waiting until the callback has run.
 */
#pragma once

#include "UpdateTest.h"

#include "core/files/Hashing.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"

#include <filesystem>

namespace zeb::test {

// A shipped bundle of a.js and old.css with time stamp 100, an empty updated bundle, and a
// content server whose folder holds the same a.js and a new b.js.
class UpdateScenario : public UpdateEnvironment {
public:
    UpdateScenario() {
        // The shipped filemap has time stamp 100 and two entries. It is stored in the shipped
        // database under rdw-filemap.json, next to the files it lists.
        RDWFilemap shippedMap{100, std::vector<File>{{"a.js", hashedKey("A1"), 1, 2}, {"old.css", hashedKey("O"), 1, 1}}};
        shipped = makeDatabase("bundle.db", {{"a.js", "A1"}, {"old.css", "O"}, {"rdw-filemap.json", shippedMap.encode()}});
        updated = makeDatabase("update.db", {});
        std::filesystem::create_directories(updateFolder());
        // a.js has the same content as in the shipped bundle, while b.js is new.
        profile.writeFile("webapp/a.js", "A1");
        profile.writeFile("webapp/b.js", "B2");
        server = std::make_unique<ContentServer>(path("webapp"));
    }

    std::string updateFolder() const { return path("Update Storage"); }
    std::string folderFile(const std::string& name) const { return updateFolder() + "/" + name; }
    std::string filemapURL() const { return server->origin() + ContentServer::filemapPath; }
    std::string missingFilesURL() const { return server->origin() + ContentServer::missingFilesPath; }
    // The server's filemap and its time stamp are both dereferenced, which relies on the webapp
    // folder having a filemap with a time stamp.
    std::int64_t serverTimestamp() const { return *ContentServer::filemapOf(path("webapp"))->ts; }

    IncrementalUpdateManager& makeManager() {
        manager = std::make_unique<IncrementalUpdateManager>(IncrementalUpdateManager::Dependencies{
            *updated, *shipped, DeviceStorageManager::shared(), FileTransfer::shared(), updateFolder(), "3.2.1", 0.05});
        return *manager;
    }

    struct FileListOutcome {
        // The -1 defaults show whether the callback ever filled a field in.
        std::int64_t timestamp = -1;
        std::int64_t size = -1;
        std::optional<GeneralError> error;
    };
    FileListOutcome updateFileList(const std::string& url) {
        // The flag is atomic so that waitFor can read it while the callback sets it.
        std::atomic<bool> done = false;
        FileListOutcome outcome;
        manager->updateFileList(url, [&](std::int64_t timestamp, std::int64_t size, std::optional<GeneralError> error) {
            outcome = {timestamp, size, error};
            done = true;
        });
        // If the wait ends without the callback, the expectation fails and the default outcome is
        // returned.
        EXPECT_TRUE(waitFor([&] { return done.load(); }));
        return outcome;
    }

    std::unique_ptr<UpdatedBundleStorage> shipped;
    std::unique_ptr<UpdatedBundleStorage> updated;
    std::unique_ptr<ContentServer> server;
    std::unique_ptr<IncrementalUpdateManager> manager;
};

} // namespace zeb::test
