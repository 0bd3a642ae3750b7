#pragma once

#include "core/files/ConfinedPlace.h"

#include "storage/DatabaseStorage.h"
#include "storage/FileStorageProtocol.h"
#include "storage/FileSystemStorage.h"

#include <memory>
#include <string>
#include <vector>

namespace zeb {

// One view over the storage layers in lookup order: the protected folder, the unprotected
// folder, the updated bundle and the application bundle; in development mode the author's
// working folder comes first, read-only. A file written at run time hides an
// updated file, which hides the shipped one. Every path is taken in its canonical form; one
// naming a root or leaving it is refused with `inputInvalid` (see `StoragePath`).
class MultiLevelFileStorage {
public:
    struct Location {
        std::string url;
        FileStorageProtocol* storage;
        bool isDirectory = false;
    };

    // Over the shared updated-bundle and application-bundle databases.
    MultiLevelFileStorage();
    // Over the given database layers, which must outlive this storage.
    MultiLevelFileStorage(DatabaseStorage& updatedBundle, DatabaseStorage& appBundle);

    const std::vector<FileStorageProtocol*>& storageProviders() const { return storageProviders_; }

    // The first layer holding the path, with its locator there and whether it is a folder.
    FileStorageResult<Location> location(const std::string& path);
    FileStorageResult<bool> fileExists(const std::string& path);
    FileStorageResult<bool> directoryExists(const std::string& path);
    FileStorageStatus createFile(const std::string& data, const std::string& path, bool isProtected);
    FileStorageStatus createFileFrom(const std::string& sourcePath, const std::string& path,
                                     bool isProtected);
    // Moves the file into the folder layer that `isProtected` selects (see
    // `FileSystemStorage::moveFileFrom`). May run on any thread.
    FileStorageStatus moveFileFrom(const std::string& sourcePath, const std::string& path, bool isProtected);
    FileStorageStatus createDirectory(const std::string& path, bool isProtected);
    FileStorageStatus removeItem(const std::string& path);
    // The names in the folder at the path in every layer, without duplicates, sorted: last
    // components from folder layers, full stored paths from database layers.
    FileStorageResult<std::vector<std::string>> names(const std::string& path, bool directories);
    // Where the path lies in the folder layer that `isProtected` selects, whether or not
    // anything is stored there: its folder made and held open inside the layer. `inputInvalid`
    // when a link on the way leads out of the layer.
    FileStorageResult<ConfinedPlace> folderLayerPlace(const std::string& path, bool isProtected) const;
    // Answers with the file at the path, a folder's index.json from the layer holding the folder,
    // or "Not Found": 404 for a missing path, 400 for a refused one, 500 otherwise, with the
    // storage error's value in "X-File-Storage-Error".
    void respondWithContent(const std::string& path, std::shared_ptr<ResponseHandler> responseHandler,
                            const HttpHeaders& headers);

private:
    FileStorageProtocol* writableLayer(bool isProtected) const;
    FileStorageResult<Location> folderIndex(const Location& folder, const std::string& path);
    static void respondWithError(FileStorageError error, const std::string& path,
                                 ResponseHandler& responseHandler);

    std::unique_ptr<FileSystemStorage> workingFolder_;
    FileSystemStorage protected_;
    FileSystemStorage unprotected_;
    DatabaseStorage& updatedBundle_;
    DatabaseStorage& appBundle_;
    std::vector<FileStorageProtocol*> storageProviders_;
};

} // namespace zeb
