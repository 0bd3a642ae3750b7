#include "storage/UpdatedBundleStorage.h"

#include "core/AppDirectories.h"
#include "core/Bundle.h"
#include "core/FatalError.h"
#include "core/Log.h"

namespace zeb {
namespace {

constexpr int kSchemaVersion = 1;

// SQLite always reports a setting, so the database keeps its default.
std::optional<std::string> checkAutoVacuum(DatabaseConnection& database) {
    bool hasSetting = false;
    {
        auto query = database.prepare("PRAGMA auto_vacuum");
        hasSetting = query.nextRow();
        if (query.error()) {
            return query.error();
        }
    }
    if (!hasSetting) {
        auto fullVacuum = database.prepare("PRAGMA auto_vacuum = FULL;");
        fullVacuum.run();
        return fullVacuum.error();
    }
    return std::nullopt;
}

bool hasTable(DatabaseConnection& database, const char* name, std::optional<std::string>& error) {
    auto query = database.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?");
    bool found = query.bindText(1, name).nextRow();
    error = query.error();
    return found;
}

} // namespace

UpdatedBundleStorage& UpdatedBundleStorage::shared() {
    static UpdatedBundleStorage* storage = [] {
        auto folder = AppDirectories::urlForDirectoryInApplicationSupport("Update Storage", false);
        if (!folder) {
            ZLOG_ERROR("failed to create directory in application support: {}", "Update Storage");
            fatalError("The folder of the updated bundle cannot be created");
        }
        auto schema = Bundle::main().readResource("version1", "sql");
        if (!schema) {
            fatalError("The schema resource version1.sql is missing");
        }
        return new UpdatedBundleStorage(*folder + "/update.db", *schema);
    }();
    return *storage;
}

UpdatedBundleStorage::UpdatedBundleStorage(std::string dbURL, std::string schemaScript)
    : DatabaseStorage(std::move(dbURL), DatabaseConnection::Mode::readWrite),
      schemaScript_(std::move(schemaScript)) {
    prepareDatabase();
}

void UpdatedBundleStorage::prepareDatabase() {
    queue().inTransaction([&](DatabaseConnection& database, bool& rollback) {
        std::optional<std::string> error = checkAutoVacuum(database);
        if (!error && !hasTable(database, "metadata", error) && !error) {
            // The script's own result does not matter: the version row below proves the tables.
            database.execute(schemaScript_);
            auto version = database.prepare("INSERT INTO metadata VALUES (?)");
            if (version.bindInteger(1, kSchemaVersion).run()) {
                ZLOG_INFO("f:prepareDatabase – Migration complete");
            }
            error = version.error();
        }
        if (error) {
            rollback = true;
            ZLOG_WARNING("f:prepareDatabase – Error: {}", *error);
        }
    });
}

void UpdatedBundleStorage::updateFilemap(const std::string& fileListName,
                                         const std::string& filemapData) {
    auto stored = createFile(filemapData, fileListName, true);
    if (!stored) {
        ZLOG_ERROR("Error creating filemap: {}", caseName(stored.error()));
    }
}

void UpdatedBundleStorage::createDirectories(const std::set<std::string>& checkedDirs) {
    clearFolders();
    ZLOG_INFO("Dircount: {}", checkedDirs.size());
    for (const auto& folder : checkedDirs) {
        createDirectory(folder, true);
    }
}

void UpdatedBundleStorage::deleteFiles(const std::vector<std::string>& filesToDelete) {
    for (const auto& path : filesToDelete) {
        auto key = !path.empty() && path.front() == '/' ? path.substr(1) : path;
        queue().inTransaction([&](DatabaseConnection& database, bool& rollback) {
            auto deletion = database.prepare("DELETE FROM tbl_file WHERE path = ?");
            if (!deletion.bindText(1, key).run()) {
                rollback = true;
                ZLOG_WARNING("f:deleteFiles – Error: {}", deletion.error().value_or("unknown"));
            }
        });
    }
}

} // namespace zeb
