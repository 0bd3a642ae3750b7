/*
 * Stores files and folders as real entries under one base folder, either created in the
 * application-support directory or given as read-only. Every path is resolved through
 * ConfinedPlace, which opens what the path names and refuses anything outside the base. Writes
 * pass preparedPlace, which checks read-only state, protection, path form and confinement before
 * creating parent folders. Copies are made under a partial sibling name and then linked into
 * place; listings hide partial names, and the writable constructor deletes leftovers from an
 * interrupted run.
 */
#include "storage/FileSystemStorage.h"

#include "core/AppDirectories.h"
#include "core/FatalError.h"
#include "core/files/FileContents.h"
#include "core/Log.h"
#include "core/files/PartialItem.h"
#include "core/files/ConfinedPath.h"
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
        // A hard link fails when the target already exists, which is what keeps an existing file
        // from being replaced.
        fs::create_hard_link(temporary, target, error);
    }
    // The temporary goes on success too, since the target's link keeps the copied data.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return !error;
}

} // namespace

FileSystemStorage::FileSystemStorage(const std::string& name, bool isProtected)
    : isProtected_(isProtected) {
    // Protected storages use a dot-prefixed folder: name "cache" gives "File Storage/.cache", and
    // unprotected gives "File Storage/cache".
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

// Read-only folders count as protected; preparedPlace and removeItem check readOnly_ first, so
// every write returns inputInvalid. No leftovers are removed here.
FileSystemStorage::FileSystemStorage(ReadOnlyFolder folder)
    : isProtected_(true), readOnly_(true), baseURL_(std::move(folder.path)) {}

// A symbolic link planted in the folder (by anything with the user's rights) must not lead
// reads, listings, writes or removals outside it: what the path names is opened, checked to be
// inside, and then used through the open place, so a link swapped in after the check changes
// nothing. None when it would leave the folder.
std::optional<ConfinedPlace> FileSystemStorage::placeInBase(const std::string& path, bool createFolders) const {
    return ConfinedPlace::open(baseURL_, path, createFolders);
}

// Failing to place, find or stat the path reads as nothing stored; the locator is the place's
// display path.
std::optional<FileStorageProtocol::StoredItem> FileSystemStorage::item(const std::string& path) {
    auto place = placeInBase(path);
    GStatBuf info;
    if (!place || !place->exists() || g_stat(place->objectPath().c_str(), &info) != 0) {
        return std::nullopt;
    }
    return StoredItem{place->displayPath(), S_ISDIR(info.st_mode)};
}

bool FileSystemStorage::fileExists(const std::string& path) {
    auto found = item(path);
    // Anything that is not a folder, special files included, counts as a file.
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

// Returns bare entry names in the directory's own order; a missing or unopenable folder gives an
// empty list, and an error mid-listing keeps the names read so far.
std::vector<std::string> FileSystemStorage::enumerator(const std::string& path, ListingMode mode) const {
    std::vector<std::string> names;
    auto place = placeInBase(path);
    if (!place || !place->exists()) {
        return names;
    }
    std::error_code error;
    fs::directory_iterator listing(place->objectPath(), error);
    if (error) {
        return names;
    }
    for (; listing != fs::directory_iterator(); listing.increment(error)) {
        if (error) {
            ZLOG_ERROR("problems creating directory enumerator with \n url {} \n error {}",
                       place->displayPath(), error.message());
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
        // Partial names belong to writes in progress or left over, so half-written entries never
        // show up.
        if (wanted && !PartialItem::isPartialName(listing->path().filename().string())) {
            names.push_back(listing->path().filename().string());
        }
    }
    return names;
}

// The confinement check on the path text comes before placeInBase with createFolders, so parent
// folders are created only for paths that stay inside. Bad input is inputInvalid; only a failure
// to open or create the place is fileIO.
FileStorageResult<ConfinedPlace> FileSystemStorage::preparedPlace(const std::string& path,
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
    if (!ConfinedPath::resolve(baseURL_, path)) {
        ZLOG_ERROR("The path {} leads outside the storage", path);
        return FileStorageError::inputInvalid;
    }
    auto place = placeInBase(path, true);
    if (!place) {
        ZLOG_ERROR("Error creating directory for file {}: {}", path, g_strerror(errno));
        return FileStorageError::fileIO;
    }
    return std::move(*place);
}

FileStorageStatus FileSystemStorage::createFile(const std::string& data, const std::string& path,
                                                bool isProtected) {
    auto place = preparedPlace(path, isProtected);
    if (!place) {
        return place.error();
    }
    std::string message;
    // The write goes to the place's entry path; any message it reports is logged with the display
    // path.
    if (!PartialItem::writeFile(place->entryPath(), data, &message)) {
        ZLOG_ERROR("Failed to write file {}: {}", place->displayPath(), message);
        return FileStorageError::fileIO;
    }
    return {};
}

FileStorageStatus FileSystemStorage::createFileFrom(const std::string& sourcePath,
                                                    const std::string& path, bool isProtected) {
    auto place = preparedPlace(path, isProtected);
    if (!place) {
        return place.error();
    }
    std::error_code error;
    if (!copyWithoutReplacing(sourcePath, place->entryPath(), error)) {
        ZLOG_ERROR("Failed to copy file {}: {}", sourcePath, error.message());
        return FileStorageError::fileIO;
    }
    return {};
}

// Linking moves the file within one filesystem without copying; across filesystems it falls back
// to the copy. Neither replaces an existing target. The source is removed only after the target
// exists, and that removal does not change the result.
FileStorageStatus FileSystemStorage::moveFileFrom(const std::string& sourcePath, const std::string& path,
                                                  bool isProtected) {
    auto place = preparedPlace(path, isProtected);
    if (!place) {
        return place.error();
    }
    auto target = place->entryPath();
    std::error_code error;
    fs::create_hard_link(sourcePath, target, error);
    if (error == std::errc::cross_device_link) {
        error.clear();
        copyWithoutReplacing(sourcePath, target, error);
    }
    if (error) {
        ZLOG_ERROR("Failed to move file {}: {}", sourcePath, error.message());
        return FileStorageError::fileIO;
    }
    fs::remove(sourcePath, error);
    return {};
}

FileStorageStatus FileSystemStorage::createDirectory(const std::string& path, bool isProtected) {
    auto place = preparedPlace(path, isProtected);
    if (!place) {
        return place.error();
    }
    auto target = place->entryPath();
    std::error_code error;
    // create_directory sets no error when the path already exists, so the is_directory test is
    // what catches a file in the way; an existing folder is success.
    fs::create_directory(target, error);
    if (error || !fs::is_directory(target)) {
        ZLOG_ERROR("Failed to create directory {}: {}", place->displayPath(),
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
    auto place = placeInBase(path);
    if (!place || !place->exists()) {
        return FileStorageError::fileNotFound;
    }
    // The entry itself goes: a link inside is removed, never what it leads to.
    std::error_code error;
    // For a folder, remove_all deletes its whole contents as well.
    fs::remove_all(place->entryPath(), error);
    if (error) {
        ZLOG_ERROR("Failed to remove file {}: {}", place->displayPath(), error.message());
        return FileStorageError::fileIO;
    }
    return {};
}

// None when the path cannot be placed inside or nothing is there; otherwise FileContents::read
// decides.
std::optional<std::string> FileSystemStorage::contents(const std::string& path) const {
    auto place = placeInBase(path);
    if (!place || !place->exists()) {
        return std::nullopt;
    }
    return FileContents::read(place->objectPath());
}

void FileSystemStorage::respondWithContent(const std::string& url,
                                           std::shared_ptr<ResponseHandler> responseHandler,
                                           const HttpHeaders& /*headers*/) {
    // A file that vanished, cannot be opened or lies outside is answered like a missing one.
    // The file is read through its checked place; its name still gives the content type.
    auto base = baseURL_ + "/";
    // Only locators under the base plus a slash are accepted, and their remainder is placed again
    // as a relative path; any other text gets the 404 below.
    auto place = url.starts_with(base) ? placeInBase(url.substr(base.size())) : std::nullopt;
    auto response = place && place->exists() ? HttpResponse::file(place->objectPath()) : std::nullopt;
    if (response) {
        response->contentType = HttpResponse::contentTypeForPath(url);
    }
    responseHandler->respond(response ? std::move(*response) : HttpResponse::text("File not found", 404));
}

} // namespace zeb
