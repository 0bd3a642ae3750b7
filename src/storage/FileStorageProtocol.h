#pragma once

#include "server/HttpRequest.h"
#include "server/ResponseHandler.h"
#include "storage/FileStorageResult.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// One storage layer of the editor's files. Paths are relative with "/" as separator; a leading
// "/" is allowed. What `url` yields is the layer's own locator and is only handed back to the
// same layer.
class FileStorageProtocol {
public:
    // What is stored at a path: the layer's locator for it and whether it is a folder.
    struct StoredItem {
        std::string url;
        bool isDirectory = false;
    };

    virtual ~FileStorageProtocol() = default;

    virtual bool isProtected() const = 0;
    virtual bool canModifyFiles() const = 0;
    // The file or folder stored at the path, with its locator; none when nothing is stored there.
    virtual std::optional<StoredItem> item(const std::string& path) = 0;
    // The locator of the file or folder stored at the path.
    std::optional<std::string> url(const std::string& path) {
        auto found = item(path);
        return found ? std::optional<std::string>(std::move(found->url)) : std::nullopt;
    }
    virtual std::vector<std::string> directoryNames(const std::string& path) = 0;
    virtual std::vector<std::string> fileNames(const std::string& path) = 0;
    virtual bool fileExists(const std::string& path) = 0;
    virtual bool directoryExists(const std::string& path) = 0;
    virtual FileStorageStatus createFile(const std::string& data, const std::string& path,
                                         bool isProtected) = 0;
    // Stores a copy of the file at `sourcePath` (a local file path).
    virtual FileStorageStatus createFileFrom(const std::string& sourcePath, const std::string& path,
                                             bool isProtected) = 0;
    virtual FileStorageStatus createDirectory(const std::string& path, bool isProtected) = 0;
    virtual FileStorageStatus removeItem(const std::string& path) = 0;
    // Answers the request for the item at `url` (as yielded by `url`) through the handler,
    // exactly once.
    virtual void respondWithContent(const std::string& url,
                                    std::shared_ptr<ResponseHandler> responseHandler,
                                    const HttpHeaders& headers) = 0;
};

} // namespace zeb
