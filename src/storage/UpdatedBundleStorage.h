#pragma once

#include "storage/DatabaseStorage.h"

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

    // Stores the file map under its name (compressed, being JSON); a failure is only logged.
    void updateFilemap(const std::string& fileListName, const std::string& filemapData);
    // Rebuilds tbl_dir so that it holds exactly the given folders.
    void createDirectories(const std::set<std::string>& checkedDirs);
    // Deletes the files' rows, each in a transaction of its own; failures are logged and skipped.
    void deleteFiles(const std::vector<std::string>& filesToDelete);

private:
    void prepareDatabase();

    std::string schemaScript_;
};

} // namespace zeb
