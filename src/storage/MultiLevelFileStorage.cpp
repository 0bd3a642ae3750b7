/*
 * Builds one lookup chain over the storage layers and answers reads, writes and data-route
 * requests through it. Every public call first puts the page path in canonical form with
 * StoragePath, and returns that error unchanged when it fails. Reads walk storageProviders_ in
 * order and stop at the first layer holding the path. Writes go to the first writable layer of the
 * requested protection, or straight to a folder layer for moves and places, while removal and
 * listing visit every layer.
 */
#include "storage/MultiLevelFileStorage.h"

#include "core/DevelopmentMode.h"
#include "core/Log.h"
#include "storage/ApplicationBundleStorage.h"
#include "storage/StoragePath.h"
#include "storage/UpdatedBundleStorage.h"

#include <algorithm>

namespace zeb {
namespace {

// Any error other than a missing or refused path, for example fileIO, becomes 500.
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

// The database layers are held by reference, not owned. storageProviders_ is declared after every
// layer it points at, so their addresses are valid when the list is built here.
MultiLevelFileStorage::MultiLevelFileStorage(DatabaseStorage& updatedBundle, DatabaseStorage& appBundle)
    : protected_("protectedFileStorage", true), unprotected_("unprotectedFileStorage", false),
      updatedBundle_(updatedBundle), appBundle_(appBundle),
      storageProviders_{&protected_, &unprotected_, &updatedBundle_, &appBundle_} {
    if (const auto& folder = DevelopmentMode::webappFolder()) {
        workingFolder_ = std::make_unique<FileSystemStorage>(FileSystemStorage::ReadOnlyFolder{*folder});
        // Put in front, the read-only working folder answers lookups before the folder layers;
        // writableLayer passes over it because it cannot modify files.
        storageProviders_.insert(storageProviders_.begin(), workingFolder_.get());
    }
}

// Example: with "css/app.css" stored in both the unprotected folder and the application bundle,
// the unprotected folder's locator is returned and the bundle is never consulted.
FileStorageResult<MultiLevelFileStorage::Location> MultiLevelFileStorage::location(
    const std::string& pagePath) {
    auto path = StoragePath::normalized(pagePath);
    if (!path) {
        return path.error();
    }
    for (auto* layer : storageProviders_) {
        if (auto item = layer->item(*path)) {
            return Location{std::move(item->url), layer, item->isDirectory};
        }
    }
    return FileStorageError::fileNotFound;
}

// A path no layer holds gives fileNotFound rather than false. Otherwise the holding layer decides,
// with the path normalized again, which cannot fail once location succeeded.
FileStorageResult<bool> MultiLevelFileStorage::fileExists(const std::string& path) {
    auto found = location(path);
    if (!found) {
        return found.error();
    }
    return found->storage->fileExists(*StoragePath::normalized(path));
}

// Answered from the flag location recorded, without asking the layer again.
FileStorageResult<bool> MultiLevelFileStorage::directoryExists(const std::string& path) {
    auto found = location(path);
    if (!found) {
        return found.error();
    }
    return found->isDirectory;
}

// Both folder layers are writable and precede the bundles, so isProtected selects protected_ or
// unprotected_ before any database layer is considered.
FileStorageProtocol* MultiLevelFileStorage::writableLayer(bool isProtected) const {
    for (auto* layer : storageProviders_) {
        if (layer->isProtected() == isProtected && layer->canModifyFiles()) {
            return layer;
        }
    }
    return nullptr;
}

FileStorageStatus MultiLevelFileStorage::createFile(const std::string& data, const std::string& pagePath,
                                                    bool isProtected) {
    auto path = StoragePath::normalized(pagePath);
    if (!path) {
        return path.error();
    }
    auto* layer = writableLayer(isProtected);
    // When no layer qualifies, nothing is written and a default-constructed status is returned.
    return layer ? layer->createFile(data, *path, isProtected) : FileStorageStatus();
}

FileStorageStatus MultiLevelFileStorage::createFileFrom(const std::string& sourcePath,
                                                        const std::string& pagePath, bool isProtected) {
    auto path = StoragePath::normalized(pagePath);
    if (!path) {
        return path.error();
    }
    auto* layer = writableLayer(isProtected);
    return layer ? layer->createFileFrom(sourcePath, *path, isProtected) : FileStorageStatus();
}

FileStorageStatus MultiLevelFileStorage::moveFileFrom(const std::string& sourcePath, const std::string& pagePath,
                                                      bool isProtected) {
    auto path = StoragePath::normalized(pagePath);
    if (!path) {
        return path.error();
    }
    // Goes straight to the folder layer of that protection rather than through writableLayer.
    return (isProtected ? protected_ : unprotected_).moveFileFrom(sourcePath, *path, isProtected);
}

FileStorageStatus MultiLevelFileStorage::createDirectory(const std::string& pagePath, bool isProtected) {
    auto path = StoragePath::normalized(pagePath);
    if (!path) {
        return path.error();
    }
    auto* layer = writableLayer(isProtected);
    return layer ? layer->createDirectory(*path, isProtected) : FileStorageStatus();
}

// Removes the path from each writable layer that reports a locator for it, not only the first, so
// a copy in a lower writable layer does not surface afterwards. Stops at the first failure,
// leaving later layers untouched.
FileStorageStatus MultiLevelFileStorage::removeItem(const std::string& pagePath) {
    auto path = StoragePath::normalized(pagePath);
    if (!path) {
        return path.error();
    }
    for (auto* layer : storageProviders_) {
        if (!layer->canModifyFiles() || !layer->url(*path)) {
            continue;
        }
        if (auto removed = layer->removeItem(*path); !removed) {
            return removed;
        }
    }
    // Also reached when no writable layer held the path.
    return {};
}

// Example: a folder layer gives {"a.json","b.json"} and a bundle gives {"b.json","c.json"}; after
// sort and unique the result is a.json, b.json, c.json.
FileStorageResult<std::vector<std::string>> MultiLevelFileStorage::names(const std::string& pagePath,
                                                                        bool directories) {
    auto path = StoragePath::normalized(pagePath);
    if (!path) {
        return path.error();
    }
    std::vector<std::string> names;
    for (auto* layer : storageProviders_) {
        auto layerNames = directories ? layer->directoryNames(*path) : layer->fileNames(*path);
        names.insert(names.end(), layerNames.begin(), layerNames.end());
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

FileStorageResult<ConfinedPlace> MultiLevelFileStorage::folderLayerPlace(const std::string& pagePath,
                                                                         bool isProtected) const {
    auto path = StoragePath::normalized(pagePath);
    if (!path) {
        return path.error();
    }
    // A link planted in the layer must not lead the replacement, or its removal of what was
    // there, outside it: the folder is made and held open inside the layer.
    auto place = ConfinedPlace::open((isProtected ? protected_ : unprotected_).baseURL(), *path, true);
    // Any failure to open the place is reported as inputInvalid.
    if (!place) {
        return FileStorageError::inputInvalid;
    }
    return std::move(*place);
}

// Example: for the folder "docs", the holding layer is asked for "docs/index.json"; when it has
// none the result is fileNotFound.
FileStorageResult<MultiLevelFileStorage::Location> MultiLevelFileStorage::folderIndex(
    const Location& folder, const std::string& path) {
    // Only the layer holding the folder is asked.
    auto index = folder.storage->url(path + "/index.json");
    if (!index) {
        return FileStorageError::fileNotFound;
    }
    // isDirectory stays false, so the index is served as a file.
    return Location{std::move(*index), folder.storage};
}

void MultiLevelFileStorage::respondWithContent(const std::string& pagePath,
                                               std::shared_ptr<ResponseHandler> responseHandler,
                                               const HttpHeaders& headers) {
    auto path = StoragePath::normalized(pagePath);
    // A refused path carries its error on to the response, so respondWithError can still answer
    // 400.
    auto found = path ? location(*path) : FileStorageResult<Location>(path.error());
    // A folder is answered with its index.json; path is valid here because location succeeded.
    if (found && found->isDirectory) {
        found = folderIndex(*found, *path);
    }
    if (!found) {
        respondWithError(found.error(), pagePath, *responseHandler);
        return;
    }
    // The layer answers using its own locator, not the page path.
    found->storage->respondWithContent(found->url, std::move(responseHandler), headers);
}

// The body is "Not Found" for every error; only the status and header differ. The log shows the
// path as requested, before normalizing.
void MultiLevelFileStorage::respondWithError(FileStorageError error, const std::string& path,
                                             ResponseHandler& responseHandler) {
    ZLOG_ERROR("Could not find file at {}", path);
    auto response = HttpResponse::text("Not Found", httpStatusFor(error));
    response.setHeader("X-File-Storage-Error", encodeError(error));
    responseHandler.respond(std::move(response));
}

} // namespace zeb
