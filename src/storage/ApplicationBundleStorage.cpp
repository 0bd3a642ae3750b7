/*
 * Opens the database shipped among the program's resources through the database storage base class
 * in read-only mode. Every create or remove request is answered with a logged error and the
 * default storage error, and nothing reaches the file.
 */
#include "storage/ApplicationBundleStorage.h"

#include "core/Bundle.h"
#include "core/FatalError.h"
#include "core/Log.h"

namespace zeb {

ApplicationBundleStorage& ApplicationBundleStorage::shared() {
    // The lambda runs once, on the first call, and the instance is never deleted, so the reference
    // stays valid for the rest of the program.
    static ApplicationBundleStorage* storage = [] {
        auto path = Bundle::main().pathForResource("bundle", "db", "sync/bundleStorage");
        if (!path) {
            fatalError("The application bundle database sync/bundleStorage/bundle.db is missing");
        }
        return new ApplicationBundleStorage(*path);
    }();
    return *storage;
}

// Read-only mode opens the file as immutable, so it must not change while the program holds it.
ApplicationBundleStorage::ApplicationBundleStorage(std::string dbURL)
    : DatabaseStorage(std::move(dbURL), DatabaseConnection::Mode::readOnly) {}

// The data, path and protection flag are ignored.
FileStorageStatus ApplicationBundleStorage::createFile(const std::string&, const std::string&, bool) {
    ZLOG_ERROR("Cannot create file in application bundle");
    return FileStorageError::defaultError;
}

FileStorageStatus ApplicationBundleStorage::createFileFrom(const std::string&, const std::string&,
                                                           bool) {
    ZLOG_ERROR("Cannot create file in application bundle");
    return FileStorageError::defaultError;
}

FileStorageStatus ApplicationBundleStorage::createDirectory(const std::string&, bool) {
    ZLOG_ERROR("Cannot create directories in application bundle");
    return FileStorageError::defaultError;
}

FileStorageStatus ApplicationBundleStorage::removeItem(const std::string&) {
    ZLOG_ERROR("Cannot remove files in application bundle");
    return FileStorageError::defaultError;
}

} // namespace zeb
