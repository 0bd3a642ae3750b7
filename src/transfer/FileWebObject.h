#pragma once

#include "bridge/WebObject.h"
#include "storage/FileStorageError.h"
#include "storage/MultiLevelFileStorage.h"
#include "transfer/FileTransfer.h"
#include "transfer/OpenPanel.h"

#include <memory>
#include <optional>
#include <string>

namespace zeb {

struct DownloadFileRequest;

// The web object "file": reads and writes files of the multi-level storage, lists folders,
// downloads into the storage and uploads local files with progress, reads local files as
// Base64, and lets the user pick files in the open panel.
class FileWebObject : public WebObject {
public:
    explicit FileWebObject(std::shared_ptr<MultiLevelFileStorage> fileStorage = std::make_shared<MultiLevelFileStorage>(),
                           FileTransfer& transfer = FileTransfer::shared());
    // The shell's open panel, set once at start-up (tests set a fake one).
    static void setOpenPanel(std::shared_ptr<OpenPanel> openPanel);

    // "readBinary" answers in one script; larger files are refused rather than held in memory
    // several times over.
    static constexpr std::size_t largestBinaryRead = 64 * 1024 * 1024;

    std::string name() const override { return "file"; }
    const FunctionTable& functions() const override { return functions_; }

private:
    Status uri(const WebRequest& request, const std::string& path);
    Status listFiles(const WebRequest& request, const std::string& path);
    Status listDirs(const WebRequest& request, const std::string& path);
    Status isFile(const WebRequest& request, const std::string& path);
    Status isDir(const WebRequest& request, const std::string& path);
    static Status answerExistence(const WebRequest& request, const FileStorageResult<bool>& exists);
    Status remove(const WebRequest& request, const std::string& path);
    Status readText(const WebRequest& request, const std::string& path);
    Status writeText(const WebRequest& request);
    Status downloadFile(const WebRequest& request);
    Status uploadFile(const WebRequest& request);
    Status cancelTransfer(const WebRequest& request);
    Status getLocalBaseURL(const WebRequest& request);
    Status readBinary(const WebRequest& request, const std::string& path);
    Status openFilePanel(const WebRequest& request);

    // Moves a finished download into the storage and answers the page.
    void storeDownload(const std::string& target, const DownloadFileRequest& download, const WebRequest& request);
    // The failure's description, or none.
    static std::optional<std::string> storeDownloadedItem(MultiLevelFileStorage& storage, const std::string& target,
                                                          const DownloadFileRequest& download);
    static std::optional<std::string> storeDownloadedFolder(MultiLevelFileStorage& storage, const std::string& target,
                                                            const DownloadFileRequest& download);
    Status answerListing(const WebRequest& request, const std::string& path, bool directories);
    // The page receives the storage error, and then 12 for the failed call.
    static Status rejectStorageError(const WebRequest& request, FileStorageError error);
    static bool isAbsoluteURL(const std::string& url);

    std::shared_ptr<MultiLevelFileStorage> fileStorage_;
    FileTransfer& transfer_;
    FunctionTable functions_;
};

} // namespace zeb
