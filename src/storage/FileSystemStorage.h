#pragma once

#include "core/files/ConfinedPlace.h"
#include "storage/FileStorageProtocol.h"

#include <string>
#include <vector>

namespace zeb {

// A storage layer backed by a folder under "File Storage/" in the application-support folder.
// A protected layer's folder name starts with "." so that the folder is hidden. Holds no
// mutable state; its locators are absolute file paths.
class FileSystemStorage : public FileStorageProtocol {
public:
    // An existing folder the storage only reads from (the editor author's working folder).
    struct ReadOnlyFolder {
        std::string path;
    };

    // Stops the program when the base folder cannot be made.
    FileSystemStorage(const std::string& name, bool isProtected);
    explicit FileSystemStorage(ReadOnlyFolder folder);

    bool isProtected() const override { return isProtected_; }
    bool canModifyFiles() const override { return !readOnly_; }
    const std::string& baseURL() const { return baseURL_; }

    std::optional<StoredItem> item(const std::string& path) override;
    std::vector<std::string> directoryNames(const std::string& path) override;
    std::vector<std::string> fileNames(const std::string& path) override;
    bool fileExists(const std::string& path) override;
    bool directoryExists(const std::string& path) override;
    FileStorageStatus createFile(const std::string& data, const std::string& path,
                                 bool isProtected) override;
    FileStorageStatus createFileFrom(const std::string& sourcePath, const std::string& path,
                                     bool isProtected) override;
    // Puts the file at `sourcePath` at the path without replacing anything there: linked when
    // both lie on one file system, else copied; the source is gone afterwards on success.
    FileStorageStatus moveFileFrom(const std::string& sourcePath, const std::string& path, bool isProtected);
    FileStorageStatus createDirectory(const std::string& path, bool isProtected) override;
    FileStorageStatus removeItem(const std::string& path) override;
    // The bytes of the file at the path, read through its checked place; none when nothing
    // readable is there or the path leads out of the folder.
    std::optional<std::string> contents(const std::string& path) const;
    void respondWithContent(const std::string& url, std::shared_ptr<ResponseHandler> responseHandler,
                            const HttpHeaders& headers) override;

private:
    enum class ListingMode { files, directories };

    std::optional<ConfinedPlace> placeInBase(const std::string& path, bool createFolders = false) const;
    FileStorageResult<ConfinedPlace> preparedPlace(const std::string& path, bool isProtected) const;
    std::vector<std::string> enumerator(const std::string& path, ListingMode mode) const;

    bool isProtected_;
    bool readOnly_ = false;
    std::string baseURL_;
};

} // namespace zeb
