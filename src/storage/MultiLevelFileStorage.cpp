#include "storage/MultiLevelFileStorage.h"

#include "core/Log.h"
#include "storage/ApplicationBundleStorage.h"
#include "storage/UpdatedBundleStorage.h"

namespace zeb {
namespace {

bool leavesRoot(const std::string& path) {
    return path.find("..") != std::string::npos;
}

int httpStatusFor(FileStorageError error) {
    switch (error) {
    case FileStorageError::fileNotFound:
        return 404;
    case FileStorageError::inputInvalid:
        return 400;
    default:
        return 500;
    }
}

} // namespace

MultiLevelFileStorage::MultiLevelFileStorage()
    : MultiLevelFileStorage(UpdatedBundleStorage::shared(), ApplicationBundleStorage::shared()) {}

MultiLevelFileStorage::MultiLevelFileStorage(DatabaseStorage& updatedBundle, DatabaseStorage& appBundle)
    : protected_("protectedFileStorage", true), unprotected_("unprotectedFileStorage", false),
      updatedBundle_(updatedBundle), appBundle_(appBundle),
      storageProviders_{&protected_, &unprotected_, &updatedBundle_, &appBundle_} {}

FileStorageResult<MultiLevelFileStorage::Location> MultiLevelFileStorage::location(
    const std::string& path) {
    if (leavesRoot(path)) {
        return FileStorageError::inputInvalid;
    }
    for (auto* layer : storageProviders_) {
        if (auto item = layer->item(path)) {
            return Location{std::move(item->url), layer, item->isDirectory};
        }
    }
    return FileStorageError::fileNotFound;
}

FileStorageResult<bool> MultiLevelFileStorage::fileExists(const std::string& path) {
    auto found = location(path);
    if (!found) {
        return found.error();
    }
    return found->storage->fileExists(path);
}

FileStorageResult<bool> MultiLevelFileStorage::directoryExists(const std::string& path) {
    auto found = location(path);
    if (!found) {
        return found.error();
    }
    return found->isDirectory;
}

FileStorageProtocol* MultiLevelFileStorage::writableLayer(bool isProtected) const {
    for (auto* layer : storageProviders_) {
        if (layer->isProtected() == isProtected && layer->canModifyFiles()) {
            return layer;
        }
    }
    return nullptr;
}

FileStorageStatus MultiLevelFileStorage::createFile(const std::string& data, const std::string& path,
                                                    bool isProtected) {
    if (leavesRoot(path)) {
        return FileStorageError::inputInvalid;
    }
    auto* layer = writableLayer(isProtected);
    return layer ? layer->createFile(data, path, isProtected) : FileStorageStatus();
}

FileStorageStatus MultiLevelFileStorage::createFileFrom(const std::string& sourcePath,
                                                        const std::string& path, bool isProtected) {
    if (leavesRoot(path)) {
        return FileStorageError::inputInvalid;
    }
    auto* layer = writableLayer(isProtected);
    return layer ? layer->createFileFrom(sourcePath, path, isProtected) : FileStorageStatus();
}

FileStorageStatus MultiLevelFileStorage::createDirectory(const std::string& path, bool isProtected) {
    if (leavesRoot(path)) {
        return FileStorageError::inputInvalid;
    }
    auto* layer = writableLayer(isProtected);
    return layer ? layer->createDirectory(path, isProtected) : FileStorageStatus();
}

FileStorageStatus MultiLevelFileStorage::removeItem(const std::string& path) {
    if (leavesRoot(path)) {
        return FileStorageError::inputInvalid;
    }
    for (auto* layer : storageProviders_) {
        if (!layer->canModifyFiles() || !layer->url(path)) {
            continue;
        }
        if (auto removed = layer->removeItem(path); !removed) {
            return removed;
        }
    }
    return {};
}

FileStorageResult<MultiLevelFileStorage::Location> MultiLevelFileStorage::folderIndex(
    const Location& folder, const std::string& path) {
    // Only the layer holding the folder is asked; "a/" and "a" name the same folder.
    auto folderPath = path;
    while (!folderPath.empty() && folderPath.back() == '/') {
        folderPath.pop_back();
    }
    auto index = folder.storage->url(folderPath + "/index.json");
    if (!index) {
        return FileStorageError::fileNotFound;
    }
    return Location{std::move(*index), folder.storage};
}

void MultiLevelFileStorage::respondWithContent(const std::string& path,
                                               std::shared_ptr<ResponseHandler> responseHandler,
                                               const HttpHeaders& headers) {
    auto found = location(path);
    if (found && found->isDirectory) {
        found = folderIndex(*found, path);
    }
    if (!found) {
        respondWithError(found.error(), path, *responseHandler);
        return;
    }
    found->storage->respondWithContent(found->url, std::move(responseHandler), headers);
}

void MultiLevelFileStorage::respondWithError(FileStorageError error, const std::string& path,
                                             ResponseHandler& responseHandler) {
    ZLOG_ERROR("Could not find file at {}", path);
    auto response = HttpResponse::text("Not Found", httpStatusFor(error));
    response.setHeader("X-File-Storage-Error", encodeError(error));
    responseHandler.respond(std::move(response));
}

} // namespace zeb
