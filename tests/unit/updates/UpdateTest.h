/*
 * Gives update tests a fresh profile, with helpers that build bundle databases and zip archives
 * inside it and read back what an installation stored. UpdateTest joins the gtest fixture with
 * this environment and adds a log capture. Asynchronous work is awaited with waitFor, which runs
 * the main queue.
 */
#pragma once

#include "ContentServer.h"
#include "core/DeviceStorageManager.h"
#include "core/files/FileContents.h"
#include "core/queues/MainQueue.h"
#include "storage/UpdatedBundleStorage.h"
#include "support/LogLines.h"
#include "support/TestProfile.h"
#include "transfer/FileTransfer.h"
#include "transfer/ZipWriter.h"
#include "updates/IncrementalUpdateManager.h"
#include "updates/RDWFilemap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zeb::test {

// A fresh profile, with helpers to make databases and archives and to read what an
// installation left behind.
class UpdateEnvironment {
public:
    // The base destructor body runs before the members are destroyed, so the main queue is drained
    // while the profile still exists.
    virtual ~UpdateEnvironment() { MainQueue::drain(); }

    // Read once per process and kept in a function-local static; an unreadable schema file yields
    // an empty script.
    static std::string schemaScript() {
        static const std::string script = FileContents::read(ZEB_SCHEMA_PATH).value_or("");
        return script;
    }
    std::string path(const std::string& name) const { return profile.root() + "/" + name; }

    // A database holding the files (path to bytes).
    std::unique_ptr<UpdatedBundleStorage> makeDatabase(const std::string& name,
                                                       const std::map<std::string, std::string>& files) const {
        // The database file lives inside the profile and is created with the shared schema script.
        auto database = std::make_unique<UpdatedBundleStorage>(path(name), schemaScript());
        for (const auto& [filePath, bytes] : files) {
            // A failed store is reported with its path, but the loop goes on so every file is
            // tried.
            EXPECT_TRUE(database->createFile(bytes, filePath, true)) << filePath;
        }
        return database;
    }

    // A zip archive of the entries (name to bytes).
    std::string makeArchive(const std::string& name, const std::map<std::string, std::string>& entries) const {
        auto archive = path(name);
        ZipWriter writer(archive);
        for (const auto& [entry, bytes] : entries) {
            EXPECT_TRUE(writer.addData(entry, bytes, ZipWriter::Compression::deflated).isOk()) << entry;
        }
        // The archive is only complete after close, so the returned path is usable only after this
        // line.
        EXPECT_TRUE(writer.close().isOk());
        return archive;
    }

    // Collects the path column of every row of the table. The table name is spliced into the SQL
    // text as given.
    static std::set<std::string> rows(UpdatedBundleStorage& database, const std::string& table) {
        std::set<std::string> paths;
        database.queue().inDatabase([&](DatabaseConnection& connection) {
            auto query = connection.prepare("SELECT path FROM " + table);
            while (query.nextRow()) {
                paths.insert(query.text(0));
            }
        });
        return paths;
    }

    static std::string text(UpdatedBundleStorage& database, const std::string& file) {
        // The name is turned into its storage key first. An absent file reads as "<missing>", so a
        // failed comparison prints a readable value.
        auto bytes = database.data(DatabaseStorage::normalizedURL(file));
        return bytes ? *bytes : "<missing>";
    }

    static bool waitFor(const std::function<bool()>& done, double seconds = 20) {
        // Runs the main queue until done returns true or the time runs out, and passes on
        // runUntil's result.
        return MainQueue::runUntil(done, seconds);
    }

    TestProfile profile;
};

class UpdateTest : public testing::Test, public UpdateEnvironment {
protected:
    LogLines log;
};

} // namespace zeb::test
