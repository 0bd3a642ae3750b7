/*
 * Serves the page's file functions. Each name in functions_ maps to a member that decodes its
 * parameters, works on the multi-level file storage or on FileTransfer, and answers through the
 * WebRequest with fulfill, reject or handleAdditional. A decoding failure returns the decoder's
 * error, and storage errors both reject the page and return an error; most other refused inputs
 * are rejected and return ok. Downloads land in a UUID-named temporary item, which storeDownload
 * moves into the storage on the background queue, either as a file or as a replaced folder. The
 * open panel is one object shared by every instance and guarded by its own mutex.
 */
#include "transfer/FileWebObject.h"

#include "core/AppDirectories.h"
#include "core/queues/BackgroundQueue.h"
#include "core/files/FileContents.h"
#include "core/files/Hashing.h"
#include "core/LocalServerAddress.h"
#include "core/Log.h"
#include "server/AjaxProxy.h"
#include "storage/FileSystemStorage.h"
#include "storage/StoragePath.h"
#include "transfer/CancelTransferRequest.h"
#include "transfer/DownloadFileRequest.h"
#include "transfer/FileProgressResponse.h"
#include "transfer/FileSelection.h"
#include "transfer/FileSelectionRequest.h"
#include "core/files/FolderReplacement.h"
#include "transfer/UploadFileRequest.h"
#include "transfer/WriteTextRequest.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace zeb {
namespace {

namespace fs = std::filesystem;

// These live at namespace scope, so every FileWebObject uses the one panel set through
// setOpenPanel.
std::mutex openPanelMutex;
std::shared_ptr<OpenPanel> sharedOpenPanel;

// Every occurrence of the local-file route's address removed; its escapes decoded when there
// was one, so that the address of a picture names the picture's file.
std::string localPathOf(const std::string& path) {
    // With the route written as R, "R/pics/a%20b.png" becomes "/pics/a b.png". "/pics/a%20b.png",
    // which lacks the route, keeps its escapes.
    const std::string route = LocalServerAddress::origin() + "/_file";
    std::string local = path;
    bool wasRouteAddress = false;
    // The search starts again from the beginning after each erase, so it also removes an
    // occurrence that an earlier erase joined together.
    for (auto found = local.find(route); found != std::string::npos; found = local.find(route)) {
        local.erase(found, route.size());
        wasRouteAddress = true;
    }
    if (wasRouteAddress) {
        // g_uri_unescape_string returns null for a malformed escape; the path then stays stripped
        // but undecoded.
        if (gchar* decoded = g_uri_unescape_string(local.c_str(), nullptr)) {
            local = decoded;
            g_free(decoded);
        }
    }
    return local;
}

} // namespace

FileWebObject::FileWebObject(std::shared_ptr<MultiLevelFileStorage> fileStorage, FileTransfer& transfer)
    : fileStorage_(std::move(fileStorage)), transfer_(transfer) {
    // Wraps a member that decodes its own parameters.
    auto bind = [this](Status (FileWebObject::*function)(const WebRequest&)) {
        return [this, function](const WebRequest& request) { return (this->*function)(request); };
    };
    // Most functions take a storage path as their text parameter.
    auto bindWithPath = [this](Status (FileWebObject::*function)(const WebRequest&, const std::string&)) {
        return [this, function](const WebRequest& request) -> Status {
            // A parameter that does not decode as one string returns the decoder's error, and the
            // member is never called.
            auto path = request.decodeParameters<std::string>();
            if (!path) {
                return path.error();
            }
            return (this->*function)(request, *path);
        };
    };
    // The names the page calls, each mapped to its handler. Handlers built with bindWithPath
    // receive the decoded storage path.
    functions_ = {
        {"uri", bindWithPath(&FileWebObject::uri)},
        {"listFiles", bindWithPath(&FileWebObject::listFiles)},
        {"listDirs", bindWithPath(&FileWebObject::listDirs)},
        {"isFile", bindWithPath(&FileWebObject::isFile)},
        {"isDir", bindWithPath(&FileWebObject::isDir)},
        {"remove", bindWithPath(&FileWebObject::remove)},
        {"readText", bindWithPath(&FileWebObject::readText)},
        {"writeText", bind(&FileWebObject::writeText)},
        {"downloadFile", bind(&FileWebObject::downloadFile)},
        {"uploadFile", bind(&FileWebObject::uploadFile)},
        {"cancelTransfer", bind(&FileWebObject::cancelTransfer)},
        {"getLocalBaseURL", bind(&FileWebObject::getLocalBaseURL)},
        {"readBinary", bindWithPath(&FileWebObject::readBinary)},
        {"openFilePanel", bind(&FileWebObject::openFilePanel)},
    };
}

void FileWebObject::setOpenPanel(std::shared_ptr<OpenPanel> openPanel) {
    std::lock_guard lock(openPanelMutex);
    // Replacing the panel affects every instance, since the pointer is shared.
    sharedOpenPanel = std::move(openPanel);
}

// The page receives the error itself, and the caller receives a Status named after its case.
Status FileWebObject::rejectStorageError(const WebRequest& request, FileStorageError error) {
    request.reject(error);
    return Error(caseName(error));
}

bool FileWebObject::isAbsoluteURL(const std::string& url) {
    // g_uri_is_valid with no flags accepts only an absolute URI with a scheme, so a relative path
    // such as files/a.zip is refused.
    return g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr);
}

Status FileWebObject::uri(const WebRequest& request, const std::string& path) {
    auto location = fileStorage_->location(path);
    if (!location) {
        return rejectStorageError(request, location.error());
    }
    // Folder layers locate by absolute path, given to the page as a file URL; database layers
    // by their stored path.
    if (dynamic_cast<FileSystemStorage*>(location->storage)) {
        request.fulfill(LocalURL::forFile(location->url).url);
    } else {
        request.fulfill(location->url);
    }
    return Status::ok();
}

Status FileWebObject::answerListing(const WebRequest& request, const std::string& path, bool directories) {
    // When directories is true the folder names are listed, otherwise the file names.
    auto names = fileStorage_->names(path, directories);
    if (!names) {
        return rejectStorageError(request, names.error());
    }
    request.fulfill(*names);
    return Status::ok();
}

Status FileWebObject::listFiles(const WebRequest& request, const std::string& path) {
    return answerListing(request, path, false);
}

Status FileWebObject::listDirs(const WebRequest& request, const std::string& path) {
    return answerListing(request, path, true);
}

Status FileWebObject::isFile(const WebRequest& request, const std::string& path) {
    return answerExistence(request, fileStorage_->fileExists(path));
}

Status FileWebObject::isDir(const WebRequest& request, const std::string& path) {
    return answerExistence(request, fileStorage_->directoryExists(path));
}

// Either the storage error is rejected, or the boolean is answered as is.
Status FileWebObject::answerExistence(const WebRequest& request, const FileStorageResult<bool>& exists) {
    if (!exists) {
        return rejectStorageError(request, exists.error());
    }
    request.fulfill(*exists);
    return Status::ok();
}

Status FileWebObject::remove(const WebRequest& request, const std::string& path) {
    if (auto removed = fileStorage_->removeItem(path); !removed) {
        return rejectStorageError(request, removed.error());
    }
    // The page receives true once the item is gone.
    request.fulfill(true);
    return Status::ok();
}

Status FileWebObject::readText(const WebRequest& request, const std::string& path) {
    auto location = fileStorage_->location(path);
    if (!location) {
        return rejectStorageError(request, location.error());
    }
    // Only folder layers can be read as text here. A database layer returns an error to the caller
    // without rejecting the request.
    auto* folderLayer = dynamic_cast<FileSystemStorage*>(location->storage);
    if (!folderLayer) {
        return Error("The file " + path + " is not a local file");
    }
    // Read through the place checked inside the layer, not by its name again: a link swapped
    // in meanwhile cannot lead the read out of the storage.
    auto text = folderLayer->contents(*StoragePath::normalized(path));
    // Content that is not valid UTF-8 counts as unreadable, just like a failed read.
    if (!text || !g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) {
        return Error("The file " + path + " cannot be read as text");
    }
    request.fulfill(*text);
    return Status::ok();
}

Status FileWebObject::writeText(const WebRequest& request) {
    auto write = request.decodeParameters<WriteTextRequest>();
    if (!write) {
        return write.error();
    }
    if (auto created = fileStorage_->createFile(write->text, write->path, write->isProtected); !created) {
        return rejectStorageError(request, created.error());
    }
    request.fulfill(true);
    return Status::ok();
}

Status FileWebObject::downloadFile(const WebRequest& request) {
    auto download = request.decodeParameters<DownloadFileRequest>();
    if (!download) {
        return download.error();
    }
    if (!isAbsoluteURL(download->url)) {
        // A URL without a scheme is rejected before any storage path is checked.
        request.reject(GeneralError::inputInvalid);
        return Status::ok();
    }
    // A path naming a layer's root is refused before anything is downloaded.
    if (auto path = StoragePath::normalized(download->path); !path) {
        return rejectStorageError(request, path.error());
    }
    // A fresh temporary name, so concurrent downloads never share a target. downloadAndUnpack
    // leaves either a file or a folder there.
    auto target = AppDirectories::temporary() + "/" + newUUID();
    // The progress fractions reach the page through handleAdditional.
    transfer_.downloadAndUnpack(
        download->url, target, std::nullopt, [request](double fraction) { request.handleAdditional(fraction); },
        [this, target, download = *download, request](std::optional<GeneralError> error) {
            if (error) {
                request.reject(*error);
                return;
            }
            storeDownload(target, download, request);
        });
    // The page gets true as soon as the download starts. Its outcome follows later through the
    // same request, either from the completion or from storeDownload.
    request.fulfill(true);
    return Status::ok();
}

void FileWebObject::storeDownload(const std::string& target, const DownloadFileRequest& download,
                                  const WebRequest& request) {
    // A large download takes a while to copy when the temporary folder lies on another file
    // system: that happens off the main thread.
    BackgroundQueue::shared().async([storage = fileStorage_, target, download, request] {
        auto failure = storeDownloadedItem(*storage, target, download);
        std::error_code ignored;
        // The temporary item is removed whatever happened, so a failed store leaves nothing in the
        // temporary folder.
        fs::remove_all(target, ignored);
        if (failure) {
            ZLOG_ERROR("Unknown error when downloading file: {}", *failure);
            request.reject(GeneralError::io);
            return;
        }
        request.fulfill(true);
    });
}

std::optional<std::string> FileWebObject::storeDownloadedItem(MultiLevelFileStorage& storage, const std::string& target,
                                                              const DownloadFileRequest& download) {
    std::error_code error;
    // symlink_status does not follow links, so a link left at the target is moved as a file rather
    // than entered as a folder. A missing target gives a status that exists reports as false.
    auto status = fs::symlink_status(target, error);
    if (!fs::exists(status)) {
        return "nothing was downloaded";
    }
    if (fs::is_directory(status)) {
        return storeDownloadedFolder(storage, target, download);
    }
    // A single file is moved into the storage by moveFileFrom. A storage error comes back as its
    // case name.
    if (auto stored = storage.moveFileFrom(target, download.path, download.isProtected); !stored) {
        return caseName(stored.error());
    }
    return std::nullopt;
}

std::optional<std::string> FileWebObject::storeDownloadedFolder(MultiLevelFileStorage& storage, const std::string& target,
                                                                const DownloadFileRequest& download) {
    // Finds the place for download.path, or fails with a storage error that is returned as its
    // case name.
    auto destination = storage.folderLayerPlace(download.path, download.isProtected);
    if (!destination) {
        return caseName(destination.error());
    }
    // Replaced through the open folder: whatever links change meanwhile, nothing outside the
    // layer is written or removed.
    return FolderReplacement::replace(target, destination->entryPath());
}

Status FileWebObject::uploadFile(const WebRequest& request) {
    auto upload = request.decodeParameters<UploadFileRequest>();
    if (!upload) {
        return upload.error();
    }
    // An address of the local-file route becomes a file path. An empty result means there is no
    // file and is answered with fileNotFound.
    auto localPath = localPathOf(upload->path);
    if (localPath.empty()) {
        request.reject(GeneralError::fileNotFound);
        return Status::ok();
    }
    // Only an absolute URL for which AjaxProxy::unproxiedURL gives a value is accepted; anything
    // else is inputInvalid.
    auto url = isAbsoluteURL(upload->url) ? AjaxProxy::unproxiedURL(upload->url) : std::nullopt;
    if (!url) {
        request.reject(GeneralError::inputInvalid);
        return Status::ok();
    }
    // The request's parameters are copied, in their iteration order, into the ordered list that
    // FileTransfer sends.
    FileTransfer::Parameters parameters(upload->parameters.begin(), upload->parameters.end());
    auto progress = [request](double sent, double total) {
        request.handleAdditional(FileProgressResponse{sent, total});
    };
    auto completion = [request](std::optional<GeneralError> error) {
        error ? request.reject(*error) : request.fulfill(true);
    };
    auto checksum = upload->parameters.find("checksum");
    // A checksum other than NOCHECK selects a raw PUT that carries it as Content-MD5. A missing
    // checksum, or checksum "NOCHECK", selects a multipart POST.
    if (checksum != upload->parameters.end() && checksum->second != "NOCHECK") {
        transfer_.uploadRaw(localPath, *url, parameters, progress, completion);
    } else {
        transfer_.uploadMultipart(localPath, *url, parameters, progress, completion);
    }
    return Status::ok();
}

Status FileWebObject::cancelTransfer(const WebRequest& request) {
    auto cancel = request.decodeParameters<CancelTransferRequest>();
    if (!cancel) {
        return cancel.error();
    }
    if (!isAbsoluteURL(cancel->url)) {
        request.reject(GeneralError::inputInvalid);
        return Status::ok();
    }
    // Each cancelled upload answers true once; the error argument is ignored.
    transfer_.cancelTransfers(cancel->url, [request](std::optional<GeneralError>) { request.fulfill(true); });
    return Status::ok();
}

Status FileWebObject::getLocalBaseURL(const WebRequest& request) {
    request.fulfill(LocalServerAddress::origin() + "/_data");
    return Status::ok();
}

Status FileWebObject::readBinary(const WebRequest& request, const std::string& path) {
    std::string message;
    // The path is read directly, not through the file storage, and the read is bounded by
    // largestBinaryRead. message receives the reason when the read fails.
    auto contents = FileContents::read(path, largestBinaryRead, &message);
    if (!contents) {
        ZLOG_ERROR("Error reading binary file: {}", message);
        request.reject(GeneralError::io);
        return Status::ok();
    }
    // Base64 turns every 3 bytes into 4 characters, so a 300-byte file is answered with 400
    // characters.
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(contents->data()), contents->size());
    request.fulfill(std::string(encoded));
    g_free(encoded);
    return Status::ok();
}

Status FileWebObject::openFilePanel(const WebRequest& request) {
    auto selection = request.decodeParameters<FileSelectionRequest>();
    if (!selection) {
        return selection.error();
    }
    std::shared_ptr<OpenPanel> panel;
    {
        std::lock_guard lock(openPanelMutex);
        // The pointer is copied under the lock and used outside it. chooseFiles therefore runs
        // without holding the mutex, and the panel stays alive while it is in use.
        panel = sharedOpenPanel;
    }
    if (!panel) {
        ZLOG_ERROR("No open panel is available");
        // With no panel set, the page is rejected with noError, the same answer as for a missing
        // list of paths.
        request.reject(GeneralError::noError);
        return Status::ok();
    }
    panel->chooseFiles(selection->types, selection->multiple,
                       [request](std::optional<std::vector<std::string>> paths) {
                           // A missing list of paths is rejected with noError.
                           if (!paths) {
                               request.reject(GeneralError::noError);
                               return;
                           }
                           std::vector<FileSelection> chosen;
                           for (const auto& path : *paths) {
                               // Each chosen path becomes a FileSelection made by
                               // FileSelection::forFile, in the order the panel returned them.
                               chosen.push_back(FileSelection::forFile(path));
                           }
                           request.fulfill(chosen);
                       });
    return Status::ok();
}

} // namespace zeb
