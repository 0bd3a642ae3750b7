#pragma once

#include "storage/DatabaseStorage.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zeb {

// The database of web-app files delivered by incremental updates, in
// "Update Storage/update.db" of the application-support folder. Its schema is prepared when it
// is opened. Read like every database layer; only an update's installation writes to it.
class UpdatedBundleStorage : public DatabaseStorage {
public:
    // The shared instance; the program stops when its folder, its database or the schema
    // resource "version1.sql" is missing.
    static UpdatedBundleStorage& shared();
    UpdatedBundleStorage(std::string dbURL, std::string schemaScript);
    // Moves a database file that cannot be opened (with its journal files) aside, next to it
    // with the suffix ".damaged-" and the time; true when it did.
    static bool setAsideIfDamaged(const std::string& dbURL);

    using FractionProgress = std::function<void(double fraction)>;
    // Called on the main queue with none on success.
    using InstallCompletion = std::function<void(std::optional<FileStorageError>)>;
    // Unpacks the archive into the folder with progress; completes on the main queue with the
    // failure's description, or none.
    using Unzipper = std::function<void(const std::string& archivePath, const std::string& folder,
                                        FractionProgress progress,
                                        std::function<void(std::optional<std::string> failure)> completion)>;

    // Installs an update archive: unpacks it into a fresh temporary folder and stages every
    // visible regular file in a temporary table (in batches, on the background queue, so that
    // readers and the main queue stay live); then, in one transaction, deletes the listed
    // files, stores the file map, moves the staged files in and rebuilds tbl_dir from the
    // folders of the imported files. Readers see the old set or the new one, never a mix, and
    // an installation cut short at any point leaves the old set with the old map. The
    // completion gets `fileIO` when the archive cannot be unpacked, its folder cannot be walked
    // or the database refuses the change. At most one installation may run at a time.
    void createDB(const std::string& archivePath, FractionProgress installProgress, const std::string& fileListName,
                  std::vector<std::string> filesToDelete, std::string filemapData, InstallCompletion completion,
                  const Unzipper& unzip);

    // Stores the file map under its name (compressed, being JSON); a failure is only logged.
    void updateFilemap(const std::string& fileListName, const std::string& filemapData);
    // Rebuilds tbl_dir so that it holds exactly the given folders.
    void createDirectories(const std::set<std::string>& checkedDirs);
    // Deletes the files' rows, each in a transaction of its own; failures are logged and skipped.
    void deleteFiles(const std::vector<std::string>& filesToDelete);

private:
    void prepareDatabase();
    // Steps after the unpacking; returns the outcome for the completion.
    std::optional<FileStorageError> installUnzipped(const std::string& unzipFolder, const std::string& fileListName,
                                                    const std::vector<std::string>& filesToDelete,
                                                    const std::string& filemapData);
    // The row of one visible regular file; its folder goes into `checkedDirs` even when it
    // could not be read.
    std::optional<StoredRow> readFile(const std::string& filename, const std::string& source,
                                      std::set<std::string>& checkedDirs);
    // Creates the staging table if needed and empties it.
    bool resetStaging();
    // Stages the rows in one transaction and empties the batch.
    bool stage(std::vector<StoredRow>& batch);
    bool switchToStaged(const std::string& fileListName, const std::vector<std::string>& filesToDelete,
                        const std::string& filemapData, const std::set<std::string>& checkedDirs);

    std::string schemaScript_;
};

} // namespace zeb
