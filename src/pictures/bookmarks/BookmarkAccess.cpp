/*
 * Keeps the user's added folders as bookmark files and turns them back into current paths. Saving
 * reuses a bookmark that already names the same folder. Resolving looks in the bookmark folder,
 * then in the deleted one, and checks a cache of earlier results. Otherwise it parses the file and
 * has FolderBookmark find the folder on the mount table. One mutex guards the mount table, the
 * cache and the record of failed searches, while file reads, writes and searches run outside it.
 */
#include "pictures/bookmarks/BookmarkAccess.h"

#include "core/AppDirectories.h"
#include "core/files/FileContents.h"
#include "core/files/Hashing.h"
#include "core/Log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace zeb {
namespace {

const std::string bookmarksFolder = "Bookmarks";
const std::string deletedFolder = "Bookmarks/deleted";

std::optional<std::string> fileIn(const std::optional<std::string>& folder, const std::string& name,
                                  bool mustExist) {
    // A missing folder gives no file, and so does a name with a slash or NUL, or "." or "..",
    // which would not name one plain file inside the folder.
    if (!folder || !BookmarkAccess::isValidName(name)) {
        return std::nullopt;
    }
    auto file = *folder + "/" + name + "." + BookmarkAccess::fileExtension;
    if (mustExist && access(file.c_str(), F_OK) != 0) {
        return std::nullopt;
    }
    return file;
}

PictureError ioError(const std::string& description) {
    return PictureError{GeneralError::io, description};
}

} // namespace

BookmarkAccess& BookmarkAccess::shared() {
    // Created once, on the first call, and never deleted, so no destructor runs at program exit.
    static auto* access = new BookmarkAccess(MountTable::system());
    return *access;
}

BookmarkAccess::BookmarkAccess(std::shared_ptr<MountTable> mounts) : mounts_(std::move(mounts)) {}

void BookmarkAccess::setMountTable(std::shared_ptr<MountTable> mounts) {
    std::lock_guard lock(mutex_);
    mounts_ = std::move(mounts);
    // Both caches depend on the mounts, so a new table starts them empty.
    vainSearches_.clear();
    bookmarksCache_.clear();
}

std::shared_ptr<MountTable> BookmarkAccess::mountTable() const {
    std::lock_guard lock(mutex_);
    return mounts_;
}

bool BookmarkAccess::isValidName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::optional<std::string> BookmarkAccess::bookmarkFileURL(const std::string& name, bool mustExist) const {
    return fileIn(AppDirectories::urlForDirectoryInApplicationSupport(bookmarksFolder, false), name, mustExist);
}

std::optional<std::string> BookmarkAccess::deletedBookmarkFileURL(const std::string& name, bool mustExist) const {
    return fileIn(AppDirectories::urlForDirectoryInApplicationSupport(deletedFolder, false), name, mustExist);
}

std::vector<std::string> BookmarkAccess::bookmarkNames() const {
    auto base = AppDirectories::urlForDirectoryInApplicationSupport(bookmarksFolder, false);
    if (!base) {
        return {};
    }
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(*base, error), end; !error && it != end; it.increment(error)) {
        auto file = it->path().filename().string();
        // Hidden names, which include the temporary ones, are skipped, as are other extensions;
        // "Trips.bkmrk" yields "Trips".
        if (file[0] == '.' || it->path().extension() != std::string(".") + fileExtension) {
            continue;
        }
        names.push_back(it->path().stem().string());
    }
    // An error while listing gives no names at all rather than a partial list.
    if (error) {
        ZLOG_ERROR("Error getting bookmark names: {}", error.message());
        return {};
    }
    return names;
}

// Resolves each bookmark in turn and compares by path, then by device and inode, so a path reached
// through a link still matches. The first resolve failure ends the search.
PictureResult<std::optional<std::string>> BookmarkAccess::existingBookmarkName(const std::string& folder) {
    for (const auto& name : bookmarkNames()) {
        auto location = resolveBookmark(name);
        if (!location) {
            return location.error();
        }
        if (*location && FolderBookmark::sameFile(**location, folder)) {
            return std::optional<std::string>(name);
        }
    }
    return std::optional<std::string>{};
}

PictureResult<std::string> BookmarkAccess::saveBookmark(const std::string& folder, const std::string& name) {
    auto existing = existingBookmarkName(folder);
    if (!existing) {
        return existing.error();
    }
    // An existing bookmark's name is returned, and `name` is left unused.
    if (*existing) {
        return **existing;
    }
    auto bookmark = FolderBookmark::of(folder, *mountTable());
    if (!bookmark) {
        return ioError("cannot bookmark " + folder + ": " + std::strerror(errno));
    }
    auto file = bookmarkFileURL(name, false);
    if (!file) {
        return ioError("no bookmark folder for " + name);
    }
    std::string failure;
    if (!FileContents::writeAtomically(*file, bookmark->serialized(), &failure)) {
        return ioError(failure);
    }
    return name;
}

PictureResult<std::optional<std::string>> BookmarkAccess::resolveBookmark(const std::string& name) {
    auto file = bookmarkFileURL(name, true);
    if (!file) {
        file = deletedBookmarkFileURL(name, true);
    }
    if (!file) {
        return std::optional<std::string>{};
    }
    // A cached location is used only while its device and inode still match; see cachedLocation.
    if (auto cached = cachedLocation(*file)) {
        return cached;
    }
    std::string failure;
    auto bytes = FileContents::read(*file, 1 << 20, &failure);
    if (!bytes) {
        return ioError(failure);
    }
    auto bookmark = FolderBookmark::parse(*bytes);
    // A file that cannot be read fails the call, but one that does not parse only resolves to
    // nothing.
    if (!bookmark) {
        ZLOG_WARNING("Error restoring bookmark {}: not a bookmark", name);
        return std::optional<std::string>{};
    }
    auto mounts = mountTable();
    auto generation = mounts->generation();
    // A search that failed under this mount generation is not repeated unless the folder's old
    // path now exists.
    if (searchedInVain(*file, generation, bookmark->path)) {
        return std::optional<std::string>{};
    }
    // The search runs without the lock, so a long search does not block other threads.
    auto location = bookmark->resolve(*mounts);
    if (location) {
        cache(*file, *location);
    }
    std::lock_guard lock(mutex_);
    // Success forgets an earlier failure. Failure records the generation it happened under, so a
    // later change of mounts makes the next call search again.
    if (location) {
        vainSearches_.erase(*file);
    } else {
        vainSearches_[*file] = generation;
    }
    return location;
}

bool BookmarkAccess::searchedInVain(const std::string& file, std::uint64_t generation, const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        auto found = vainSearches_.find(file);
        // A record from an older generation means the mounts changed since, so it no longer stops
        // a search.
        if (found == vainSearches_.end() || found->second != generation) {
            return false;
        }
    }
    // A folder back where it was (renamed back, made anew) needs no mount to change.
    struct stat info {};
    return stat(path.c_str(), &info) != 0;
}

std::optional<std::string> BookmarkAccess::cachedLocation(const std::string& file) {
    std::lock_guard lock(mutex_);
    auto found = bookmarksCache_.find(file);
    if (found == bookmarksCache_.end()) {
        return std::nullopt;
    }
    // One stat tells whether the folder is still where it was resolved (a drive may be gone).
    struct stat info {};
    // For example, a location cached as device 2049 and inode 131 stays valid only while stat
    // there still reports 2049 and 131; a folder made anew under that path has a new inode.
    if (stat(found->second.location.c_str(), &info) == 0 && info.st_dev == found->second.device &&
        info.st_ino == found->second.inode) {
        return found->second.location;
    }
    bookmarksCache_.erase(found);
    return std::nullopt;
}

void BookmarkAccess::cache(const std::string& file, const std::string& location) {
    struct stat info {};
    if (stat(location.c_str(), &info) != 0) {
        return;
    }
    std::lock_guard lock(mutex_);
    bookmarksCache_[file] = Resolved{location, info.st_dev, info.st_ino};
}

// A bookmark found in neither folder is treated as deleted, and no error is returned.
std::optional<PictureError> BookmarkAccess::deleteBookmarkWithName(const std::string& name, bool permanently) {
    auto file = bookmarkFileURL(name, true);
    if (!file) {
        file = deletedBookmarkFileURL(name, true);
    }
    if (!file) {
        ZLOG_ERROR("Cannot find bookmark with name {} to delete", name);
        return std::nullopt;
    }
    if (permanently) {
        if (unlink(file->c_str()) != 0) {
            return ioError("cannot remove " + *file + ": " + std::strerror(errno));
        }
        std::lock_guard lock(mutex_);
        // Only permanent deletion drops the cache entry; a moved file gets a new path and so a new
        // key.
        bookmarksCache_.erase(*file);
        return std::nullopt;
    }
    auto target = deletedBookmarkFileURL(name, false);
    // A file already in the deleted folder is left as it is.
    if (!target || *target == *file) {
        return std::nullopt;
    }
    if (std::rename(file->c_str(), target->c_str()) != 0) {
        return ioError("cannot move " + *file + ": " + std::strerror(errno));
    }
    return std::nullopt;
}

PictureResult<std::string> BookmarkAccess::securityScopedURL(const std::string& folder) {
    // The leading dot keeps the temporary bookmark out of bookmarkNames.
    auto temporary = "." + newUUID();
    auto name = saveBookmark(folder, temporary);
    if (!name) {
        return name.error();
    }
    auto location = resolveBookmark(*name);
    // Only a bookmark made here is removed; when saveBookmark returned an existing name, that
    // bookmark stays.
    if (*name == temporary) {
        deleteBookmarkWithName(temporary, true);
    }
    if (!location) {
        return location.error();
    }
    if (!*location) {
        return ioError("cannot resolve the bookmark of " + folder);
    }
    return **location;
}

} // namespace zeb
