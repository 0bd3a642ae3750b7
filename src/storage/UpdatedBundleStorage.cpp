#include "storage/UpdatedBundleStorage.h"

#include "core/AppDirectories.h"
#include "core/BackgroundQueue.h"
#include "core/Bundle.h"
#include "core/FatalError.h"
#include "core/FileContents.h"
#include "core/Hashing.h"
#include "core/Log.h"
#include "core/MainQueue.h"

#include <filesystem>

namespace zeb {
namespace {

namespace fs = std::filesystem;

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

void UpdatedBundleStorage::createDB(const std::string& archivePath, FractionProgress installProgress,
                                    const std::string& fileListName, std::vector<std::string> filesToDelete,
                                    std::string filemapData, InstallCompletion completion, const Unzipper& unzip) {
    auto temporaryUnzipDirectory = AppDirectories::temporary() + "/" + newUUID();
    std::error_code ignored;
    fs::create_directories(temporaryUnzipDirectory, ignored);
    unzip(archivePath, temporaryUnzipDirectory, std::move(installProgress),
          [this, temporaryUnzipDirectory, fileListName, filesToDelete = std::move(filesToDelete),
           filemapData = std::move(filemapData), completion](std::optional<std::string> failure) {
              if (failure) {
                  ZLOG_ERROR("Unzip error: {}", *failure);
                  std::error_code ignored;
                  fs::remove_all(temporaryUnzipDirectory, ignored);
                  completion(FileStorageError::fileIO);
                  return;
              }
              // The import is many small transactions: off the main queue, readers stay served.
              BackgroundQueue::shared().async([=, this] {
                  auto outcome = installUnzipped(temporaryUnzipDirectory, fileListName, filesToDelete, filemapData);
                  std::error_code ignored;
                  fs::remove_all(temporaryUnzipDirectory, ignored);
                  MainQueue::async([completion, outcome] { completion(outcome); });
              });
          });
}

std::optional<FileStorageError> UpdatedBundleStorage::installUnzipped(const std::string& unzipFolder,
                                                                      const std::string& fileListName,
                                                                      const std::vector<std::string>& filesToDelete,
                                                                      const std::string& filemapData) {
    deleteFiles(filesToDelete);
    updateFilemap(fileListName, filemapData);
    std::set<std::string> checkedDirs;
    std::error_code error;
    fs::recursive_directory_iterator walk(unzipFolder, error);
    if (error) {
        ZLOG_ERROR("Path is not a valid directory");
        return FileStorageError::fileIO;
    }
    for (fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        readFile(walk->path().lexically_relative(unzipFolder).generic_string(), walk->path().string(), checkedDirs);
    }
    if (error) {
        ZLOG_ERROR("Path is not a valid directory");
        return FileStorageError::fileIO;
    }
    createDirectories(checkedDirs);
    return std::nullopt;
}

void UpdatedBundleStorage::readFile(const std::string& filename, const std::string& source,
                                    std::set<std::string>& checkedDirs) {
    if (!normalizedURL(filename)) {
        return;
    }
    std::error_code error;
    bool isRegular = fs::is_regular_file(fs::symlink_status(source, error));
    bool isHidden = fs::path(filename).filename().string().starts_with(".");
    if (error || !isRegular || isHidden) {
        return;
    }
    auto bytes = FileContents::read(source);
    if (!bytes) {
        ZLOG_ERROR("Error reading zip entry into db: cannot read {}", filename);
    } else if (auto stored = createFile(*bytes, filename, true); !stored) {
        ZLOG_ERROR("Error reading zip entry into db: {}", caseName(stored.error()));
    }
    if (auto slash = filename.rfind('/'); slash != std::string::npos) {
        checkedDirs.insert(filename.substr(0, slash));
    }
}

} // namespace zeb
