#pragma once

#include "core/files/FileContents.h"
#include "storage/UpdatedBundleStorage.h"
#include "support/LogLines.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace zeb::test {

// True when a line logged at that level contains the text.
inline bool logged(const LogLines& log, spdlog::level::level_enum level, const std::string& text) {
    auto lines = log.at(level);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// A fresh profile per test, and databases made with the program's own schema.
class StorageTest : public testing::Test {
protected:
    static std::string schemaScript() {
        static const std::string script = FileContents::read(ZEB_SCHEMA_PATH).value_or("");
        return script;
    }
    std::string databasePath(const std::string& name) const { return profile.root() + "/" + name; }

    // A closed database file holding the files (path to bytes) and folder rows.
    std::string makeDatabase(const std::string& name, const std::map<std::string, std::string>& files,
                             const std::set<std::string>& folders = {}) const {
        auto path = databasePath(name);
        UpdatedBundleStorage database(path, schemaScript());
        for (const auto& [filePath, bytes] : files) {
            EXPECT_TRUE(database.createFile(bytes, filePath, true)) << filePath;
        }
        for (const auto& folder : folders) {
            EXPECT_TRUE(database.createDirectory(folder, true)) << folder;
        }
        // Shipped databases use a rollback journal, so they open read-only without side files.
        database.queue().inDatabase([](DatabaseConnection& connection) {
            connection.execute("PRAGMA journal_mode = DELETE;");
        });
        return path;
    }

    TestProfile profile;
};

} // namespace zeb::test
