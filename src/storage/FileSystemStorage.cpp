#include "storage/FileSystemStorage.h"

#include "core/AppDirectories.h"
#include "core/FatalError.h"
#include "core/FileContents.h"
#include "core/Log.h"
#include "core/PartialItem.h"
#include "core/ConfinedPath.h"
#include "storage/StoragePath.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <filesystem>

#include <unistd.h>

namespace zeb {
namespace fs = std::filesystem;
namespace {

const char* protectionWord(bool isProtected) {
    return isProtected ? "protected" : "unprotected";
}

// Copies the source next to the target and links it into place, so the target appears whole
// or not at all and an existing target is never replaced.
bool copyWithoutReplacing(const std::string& source, const std::string& target, std::error_code& error) {
    std::string temporary = PartialItem::siblingOf(target);
    fs::copy_file(source, temporary, error);
    if (!error) {
        fs::create_hard_link(temporary, target, error);
    }
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return !error;
}

} // namespace

FileSystemStorage::FileSystemStorage(const std::string& name, bool isProtected)
    : isProtected_(isProtected) {
    auto base = AppDirectories::urlForDirectoryInApplicationSupport(
        "File Storage/" + std::string(isProtected ? "." : "") + name, false);
    if (!base) {
        ZLOG_ERROR("failed to create directory in application support: {}", g_strerror(errno));
        fatalError("The file storage folder " + name + " cannot be created");
    }
    baseURL_ = *base;
    // No write is running yet: whatever is partial was cut short.
    PartialItem::removeLeftovers(baseURL_);
}

FileSystemStorage::FileSystemStorage(ReadOnlyFolder folder)
    : isProtected_(true), readOnly_(true), baseURL_(std::move(folder.path)) {}

// A symbolic link planted in the folder (by anything with the user's rights) must not lead
// reads, listings, writes or removals outside it: the part of the path that exists is
// resolved and must stay inside. Empty when it would leave the folder.
std::string FileSystemStorage::pathInBase(const std::string& path) const {
    return ConfinedPath::resolve(baseURL_, path).value_or("");
}

std::optional<FileStorageProtocol::StoredItem> FileSystemStorage::item(const std::string& path) {
    auto target = pathInBase(path);
    GStatBuf info;
    if (target.empty() || g_stat(target.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return StoredItem{std::move(target), S_ISDIR(info.st_mode)};
}

bool FileSystemStorage::fileExists(const std::string& path) {
    auto found = item(path);
    return found && !found->isDirectory;
}

bool FileSystemStorage::directoryExists(const std::string& path) {
    auto found = item(path);
    return found && found->isDirectory;
}

std::vector<std::string> FileSystemStorage::directoryNames(const std::string& path) {
    return enumerator(path, ListingMode::directories);
}

std::vector<std::string> FileSystemStorage::fileNames(const std::string& path) {
    return enumerator(path, ListingMode::files);
}

std::vector<std::string> FileSystemStorage::enumerator(const std::string& path, ListingMode mode) const {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator listing(pathInBase(path), error);
    if (error) {
        return names;
    }
    for (; listing != fs::directory_iterator(); listing.increment(error)) {
        if (error) {
            ZLOG_ERROR("problems creating directory enumerator with \n url {} \n error {}",
                       pathInBase(path), error.message());
            break;
        }
        // The entry itself, not a link's target, decides what it is.
        std::error_code statusError;
        auto status = listing->symlink_status(statusError);
        if (statusError) {
            ZLOG_ERROR("problems creating directory enumerator with \n url {} \n error {}",
                       listing->path().string(), statusError.message());
            continue;
        }
        bool wanted = mode == ListingMode::directories ? fs::is_directory(status)
                                                      : fs::is_regular_file(status);
        if (wanted && !PartialItem::isPartialName(listing->path().filename().string())) {
            names.push_back(listing->path().filename().string());
        }
    }
    return names;
}

FileStorageResult<std::string> FileSystemStorage::preparedURL(const std::string& path,
                                                              bool isProtected) const {
    if (readOnly_) {
        return FileStorageError::inputInvalid;
    }
    if (isProtected != isProtected_) {
        ZLOG_ERROR("You are trying to create a {} file in a {} storage.", protectionWord(isProtected),
                   protectionWord(isProtected_));
        return FileStorageError::inputInvalid;
    }
    if (!StoragePath::normalized(path)) {
        return FileStorageError::inputInvalid;
    }
    auto target = pathInBase(path);
    if (target.empty()) {
        ZLOG_ERROR("The path {} leads outside the storage", path);
        return FileStorageError::inputInvalid;
    }
    std::error_code error;
    fs::create_directories(fs::path(target).parent_path(), error);
    if (error) {
        ZLOG_ERROR("Error creating directory for file {}: {}", target, error.message());
        return FileStorageError::fileIO;
    }
    return target;
}

FileStorageStatus FileSystemStorage::createFile(const std::string& data, const std::string& path,
                                                bool isProtected) {
    auto target = preparedURL(path, isProtected);
    if (!target) {
        return target.error();
    }
    std::string message;
    if (!PartialItem::writeFile(*target, data, &message)) {
        ZLOG_ERROR("Failed to write file {}: {}", *target, message);
        return FileStorageError::fileIO;
    }
    return {};
}

FileStorageStatus FileSystemStorage::createFileFrom(const std::string& sourcePath,
                                                    const std::string& path, bool isProtected) {
    auto target = preparedURL(path, isProtected);
    if (!target) {
        return target.error();
    }
    std::error_code error;
    if (!copyWithoutReplacing(sourcePath, *target, error)) {
        ZLOG_ERROR("Failed to copy file {}: {}", sourcePath, error.message());
        return FileStorageError::fileIO;
    }
    return {};
}

FileStorageStatus FileSystemStorage::moveFileFrom(const std::string& sourcePath, const std::string& path,
                                                  bool isProtected) {
    auto target = preparedURL(path, isProtected);
    if (!target) {
        return target.error();
    }
    std::error_code error;
    fs::create_hard_link(sourcePath, *target, error);
    if (error == std::errc::cross_device_link) {
        error.clear();
        copyWithoutReplacing(sourcePath, *target, error);
    }
    if (error) {
        ZLOG_ERROR("Failed to move file {}: {}", sourcePath, error.message());
        return FileStorageError::fileIO;
    }
    fs::remove(sourcePath, error);
    return {};
}

FileStorageStatus FileSystemStorage::createDirectory(const std::string& path, bool isProtected) {
    auto target = preparedURL(path, isProtected);
    if (!target) {
        return target.error();
    }
    std::error_code error;
    fs::create_directories(*target, error);
    if (error || !fs::is_directory(*target)) {
        ZLOG_ERROR("Failed to create directory {}: {}", *target,
                   error ? error.message() : std::string("a file is in the way"));
        return FileStorageError::fileIO;
    }
    return {};
}

FileStorageStatus FileSystemStorage::removeItem(const std::string& path) {
    // The layer's own folder is never removed.
    if (readOnly_ || !StoragePath::normalized(path)) {
        return FileStorageError::inputInvalid;
    }
    auto target = url(path);
    if (!target) {
        return FileStorageError::fileNotFound;
    }
    std::error_code error;
    fs::remove_all(*target, error);
    if (error) {
        ZLOG_ERROR("Failed to remove file {}: {}", *target, error.message());
        return FileStorageError::fileIO;
    }
    return {};
}

void FileSystemStorage::respondWithContent(const std::string& url,
                                           std::shared_ptr<ResponseHandler> responseHandler,
                                           const HttpHeaders& /*headers*/) {
    // A file that vanished or cannot be opened is answered like a missing one.
    auto response = HttpResponse::file(url);
    responseHandler->respond(response ? std::move(*response) : HttpResponse::text("File not found", 404));
}

} // namespace zeb
