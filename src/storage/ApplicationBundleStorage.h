#pragma once

#include "storage/DatabaseStorage.h"

namespace zeb {

// The read-only database of web-app files shipped with the program
// (resource sync/bundleStorage/bundle.db). Every write is refused.
class ApplicationBundleStorage : public DatabaseStorage {
public:
    // The shared instance on the bundle's resource; the program stops when it is missing.
    static ApplicationBundleStorage& shared();
    explicit ApplicationBundleStorage(std::string dbURL);

    FileStorageStatus createFile(const std::string& data, const std::string& path,
                                 bool isProtected) override;
    FileStorageStatus createFileFrom(const std::string& sourcePath, const std::string& path,
                                     bool isProtected) override;
    FileStorageStatus createDirectory(const std::string& path, bool isProtected) override;
    FileStorageStatus removeItem(const std::string& path) override;
};

} // namespace zeb
