/*
 * Keeps the downloaded update in a SQLite database and installs new archives into it. shared()
 * first sets aside a database file that cannot be opened, then builds the single instance, whose
 * constructor runs the schema script once. createDB unzips an archive into a temporary folder. On
 * the background queue, installUnzipped stages its files in batches into a per-connection
 * temporary table, and switchToStaged moves them, the filemap row and the folder rows into
 * tbl_file and tbl_dir in one transaction. After an install the completion runs on the main queue;
 * after an unzip failure it runs from the unzipper's callback.
 */
#include "storage/UpdatedBundleStorage.h"

#include "core/AppDirectories.h"
#include "core/queues/BackgroundQueue.h"
#include "core/Bundle.h"
#include "core/FatalError.h"
#include "core/files/FileContents.h"
#include "core/files/Hashing.h"
#include "core/Log.h"
#include "core/queues/MainQueue.h"

#include <glib.h>

#include <filesystem>

namespace zeb {
namespace {

namespace fs = std::filesystem;

// Written once into metadata, right after the schema script runs.
constexpr int kSchemaVersion = 1;
// Files staged per transaction: large enough to stay near the speed of one transaction, small
// enough that readers between two batches wait only briefly.
constexpr std::size_t kStagingBatchSize = 256;
// The staging table lives in this connection's temporary database: a process that is killed
// half-way leaves nothing of it behind.
constexpr const char* kStagingReset =
    "CREATE TEMP TABLE IF NOT EXISTS stage_file (path TEXT NOT NULL PRIMARY KEY, parent_dir TEXT NOT NULL, "
    "compressed INTEGER NOT NULL DEFAULT 0, size INTEGER NOT NULL DEFAULT 0, data BLOB); "
    "DELETE FROM temp.stage_file;";
// path is the staging table's primary key, so REPLACE keeps only the last row staged for a path.
constexpr const char* kStagedFileWrite =
    "REPLACE INTO temp.stage_file (path, parent_dir, compressed, size, data) VALUES (?, ?, ?, ?, ?)";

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

// A false result may also mean the lookup failed, so callers check error before trusting it.
bool hasTable(DatabaseConnection& database, const char* name, std::optional<std::string>& error) {
    auto query = database.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?");
    bool found = query.bindText(1, name).nextRow();
    error = query.error();
    return found;
}

} // namespace

UpdatedBundleStorage& UpdatedBundleStorage::shared() {
    // Built once on first call and never destroyed; a missing folder or schema resource stops the
    // program.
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
        // Runs before the constructor, so the constructor never opens a file that failed to open
        // here.
        setAsideIfDamaged(*folder + "/update.db");
        return new UpdatedBundleStorage(*folder + "/update.db", *schema);
    }();
    return *storage;
}

// Returns true only when the file exists and cannot be opened read-write; a missing file, or one
// that opens, is left in place.
bool UpdatedBundleStorage::setAsideIfDamaged(const std::string& dbURL) {
    std::error_code error;
    if (!fs::exists(dbURL, error)) {
        return false;
    }
    std::string failure;
    if (DatabaseQueue::open(dbURL, DatabaseConnection::Mode::readWrite, failure)) {
        return false;
    }
    // Everything in it can be fetched again; the damaged file is kept for a diagnosis.
    auto stamp = g_date_time_new_now_local();
    gchar* text = g_date_time_format(stamp, "%Y%m%d-%H%M%S");
    std::string aside = dbURL + ".damaged-" + text;
    g_free(text);
    g_date_time_unref(stamp);
    // The journal companions move under the same stamp, so "update.db-wal" becomes the aside name
    // plus "-wal"; a rename that fails, such as for an absent file, only sets error.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::rename(dbURL + suffix, aside + suffix, error);
    }
    ZLOG_ERROR("The updated-bundle database {} cannot be used ({}); it was moved to {} and the shipped files are "
               "used until the next update",
               dbURL, failure, aside);
    return true;
}

UpdatedBundleStorage::UpdatedBundleStorage(std::string dbURL, std::string schemaScript)
    : DatabaseStorage(std::move(dbURL), DatabaseConnection::Mode::readWrite),
      schemaScript_(std::move(schemaScript)) {
    prepareDatabase();
}

void UpdatedBundleStorage::prepareDatabase() {
    // Everything runs in one transaction, so a failed version insert leaves no partial schema
    // behind.
    queue().inTransaction([&](DatabaseConnection& database, bool& rollback) {
        std::optional<std::string> error = checkAutoVacuum(database);
        // The schema runs only when no metadata table exists; a lookup error skips it and rolls
        // back.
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
    // Stored as a protected file under fileListName; a failure is only logged.
    auto stored = createFile(filemapData, fileListName, true);
    if (!stored) {
        ZLOG_ERROR("Error creating filemap: {}", caseName(stored.error()));
    }
}

void UpdatedBundleStorage::createDirectories(const std::set<std::string>& checkedDirs) {
    // Existing folder rows are cleared first, so folders absent from checkedDirs stop being
    // listed.
    clearFolders();
    ZLOG_INFO("Dircount: {}", checkedDirs.size());
    for (const auto& folder : checkedDirs) {
        createDirectory(folder, true);
    }
}

void UpdatedBundleStorage::deleteFiles(const std::vector<std::string>& filesToDelete) {
    for (const auto& path : filesToDelete) {
        // A leading "/" is dropped to match stored keys: "/img/a.png" deletes the row "img/a.png".
        // Each path gets its own transaction, so one failure does not undo the others.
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
    // A fresh UUID-named folder per install keeps separate extractions apart.
    auto temporaryUnzipDirectory = AppDirectories::temporary() + "/" + newUUID();
    std::error_code ignored;
    fs::create_directories(temporaryUnzipDirectory, ignored);
    // The temporary folder is removed in both branches once the unzipper reports.
    unzip(archivePath, temporaryUnzipDirectory, std::move(installProgress),
          [this, temporaryUnzipDirectory, fileListName, filesToDelete = std::move(filesToDelete),
           filemapData = std::move(filemapData), completion](std::optional<std::string> failure) {
              if (failure) {
                  ZLOG_ERROR("Unzip error: {}", *failure);
                  std::error_code ignored;
                  fs::remove_all(temporaryUnzipDirectory, ignored);
                  // Any unzip failure is reported as fileIO, and the completion is called directly
                  // from the unzipper's callback.
                  completion(FileStorageError::fileIO);
                  return;
              }
              // The import is many small transactions: off the main queue, readers stay served.
              BackgroundQueue::shared().async([=, this] {
                  auto outcome = installUnzipped(temporaryUnzipDirectory, fileListName, filesToDelete, filemapData);
                  std::error_code ignored;
                  fs::remove_all(temporaryUnzipDirectory, ignored);
                  // The completion runs on the main queue after the temporary folder is removed.
                  MainQueue::async([completion, outcome] { completion(outcome); });
              });
          });
}

std::optional<FileStorageError> UpdatedBundleStorage::installUnzipped(const std::string& unzipFolder,
                                                                      const std::string& fileListName,
                                                                      const std::vector<std::string>& filesToDelete,
                                                                      const std::string& filemapData) {
    // Clears leftovers of an earlier install from the staging table before anything is staged.
    if (!resetStaging()) {
        return FileStorageError::fileIO;
    }
    std::set<std::string> checkedDirs;
    std::vector<StoredRow> batch;
    bool staged = true;
    std::error_code error;
    fs::recursive_directory_iterator walk(unzipFolder, error);
    // The walk stops at the first iterator error or failed batch; directories, links, hidden and
    // empty files give no row.
    for (fs::recursive_directory_iterator end; !error && staged && walk != end; walk.increment(error)) {
        if (auto row = readFile(walk->path().lexically_relative(unzipFolder).generic_string(),
                                walk->path().string(), checkedDirs)) {
            batch.push_back(std::move(*row));
        }
        // Example: 600 files stage as 256 at the 256th, 256 at the 512th, and the last 88 after
        // the loop.
        if (batch.size() >= kStagingBatchSize) {
            staged = stage(batch);
        }
    }
    if (error) {
        ZLOG_ERROR("Path is not a valid directory");
        return FileStorageError::fileIO;
    }
    // On any failure the staging table is emptied again so no rows linger; tbl_file keeps its old
    // content because switchToStaged rolls back.
    if (!staged || !stage(batch) || !switchToStaged(fileListName, filesToDelete, filemapData, checkedDirs)) {
        resetStaging();
        return FileStorageError::fileIO;
    }
    return std::nullopt;
}

// Runs outside a transaction; creates the temporary table on first use in this connection and
// empties it.
bool UpdatedBundleStorage::resetStaging() {
    std::string failure;
    bool reset = false;
    queue().inDatabase([&](DatabaseConnection& database) { reset = database.execute(kStagingReset, &failure); });
    if (!reset) {
        ZLOG_ERROR("The staging table of the update cannot be prepared: {}", failure);
    }
    return reset;
}

// One transaction per batch: the first row that fails rolls the whole batch back. The batch is
// cleared either way, so a failed batch's rows are dropped and false is returned.
bool UpdatedBundleStorage::stage(std::vector<StoredRow>& batch) {
    if (batch.empty()) {
        return true;
    }
    std::optional<std::string> failure;
    queue().inTransaction([&](DatabaseConnection& database, bool& rollback) {
        for (const auto& row : batch) {
            auto write = database.prepare(kStagedFileWrite);
            if (!writeRow(write, row)) {
                failure = write.error();
                rollback = true;
                return;
            }
        }
    });
    batch.clear();
    if (failure) {
        ZLOG_ERROR("Error reading zip entry into db: {}", *failure);
    }
    return !failure;
}

bool UpdatedBundleStorage::switchToStaged(const std::string& fileListName, const std::vector<std::string>& filesToDelete,
                                          const std::string& filemapData, const std::set<std::string>& checkedDirs) {
    // Built before the transaction so only database writes happen inside it.
    auto filemapRow = storedRow(keyPath(normalizedURL(fileListName)), filemapData);
    std::optional<std::string> failure;
    // Keeps only the first failure's message; later statements still run, but the transaction
    // rolls back at the end.
    auto check = [&](DatabaseStatement& statement, bool succeeded) {
        if (!succeeded && !failure) {
            failure = statement.error().value_or("unknown");
        }
        return succeeded;
    };
    // Readers wait for this one transaction and then see the whole new set.
    queue().inTransaction([&](DatabaseConnection& database, bool& rollback) {
        // Deletions come before the staged copy, so a path both listed for deletion and present in
        // the archive ends with the archive's content.
        for (const auto& path : filesToDelete) {
            auto deletion = database.prepare("DELETE FROM tbl_file WHERE path = ?");
            check(deletion, deletion.bindText(1, !path.empty() && path.front() == '/' ? path.substr(1) : path).run());
        }
        auto filemap = database.prepare(fileWriteSQL);
        // An empty filemapData writes no filemap row and counts as success.
        check(filemap, filemapData.empty() || writeRow(filemap, filemapRow));
        auto files = database.prepare("REPLACE INTO tbl_file (path, parent_dir, compressed, size, data) "
                                      "SELECT path, parent_dir, compressed, size, data FROM temp.stage_file");
        check(files, files.run());
        // tbl_dir is replaced wholesale by the folders seen in this archive.
        auto folders = database.prepare("DELETE FROM tbl_dir");
        check(folders, folders.run());
        for (const auto& folder : checkedDirs) {
            auto key = normalizedURL(folder);
            auto write = database.prepare("REPLACE INTO tbl_dir VALUES (?, ?)");
            check(write, write.bindText(1, keyPath(key)).bindText(2, parentKeyPath(key)).run());
        }
        // Emptied inside the same transaction, so a rollback also restores the staged rows.
        auto emptied = database.prepare("DELETE FROM temp.stage_file");
        check(emptied, emptied.run());
        rollback = failure.has_value();
    });
    if (failure) {
        ZLOG_ERROR("The update could not be switched in: {}", *failure);
    }
    // Logged whether or not the switch succeeded.
    ZLOG_INFO("Dircount: {}", checkedDirs.size());
    return !failure;
}

std::optional<DatabaseStorage::StoredRow> UpdatedBundleStorage::readFile(const std::string& filename,
                                                                         const std::string& source,
                                                                         std::set<std::string>& checkedDirs) {
    // A name normalizedURL rejects yields no row.
    auto key = normalizedURL(filename);
    if (!key) {
        return std::nullopt;
    }
    std::error_code error;
    // symlink_status does not follow links, so a link in the archive is skipped rather than read
    // through.
    bool isRegular = fs::is_regular_file(fs::symlink_status(source, error));
    bool isHidden = fs::path(filename).filename().string().starts_with(".");
    if (error || !isRegular || isHidden) {
        return std::nullopt;
    }
    // Only the immediate parent is recorded: "img/icons/a.png" adds "img/icons", and a top-level
    // file adds nothing.
    if (auto slash = filename.rfind('/'); slash != std::string::npos) {
        checkedDirs.insert(filename.substr(0, slash));
    }
    auto bytes = FileContents::read(source);
    if (!bytes) {
        ZLOG_ERROR("Error reading zip entry into db: cannot read {}", filename);
        return std::nullopt;
    }
    // An empty file is not stored, as everywhere in the database layers.
    if (bytes->empty()) {
        return std::nullopt;
    }
    return storedRow(*key, *bytes);
}

} // namespace zeb
