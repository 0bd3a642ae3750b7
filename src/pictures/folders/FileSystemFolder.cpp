/*
 * Represents an added folder or a folder below it, found through a named bookmark plus an optional
 * relative path confined to the bookmarked root. make resolves the location once into url_ and
 * refuses folders that cannot be resolved or do not exist. items lists pictures as FileSystemImage
 * objects and non-empty subfolders as further folders. remove deletes the bookmark only for an
 * added folder.
 */
#include "pictures/folders/FileSystemFolder.h"

#include "core/queues/BackgroundQueue.h"
#include "core/files/ConfinedPath.h"
#include "core/Log.h"
#include "core/queues/MainQueue.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "pictures/bookmarks/BookmarkAccess.h"
#include "pictures/folders/DirectoryWatcher.h"
#include "pictures/folders/FileSystemIdentifier.h"
#include "pictures/folders/FileSystemImage.h"
#include "pictures/folders/FolderEntries.h"
#include "pictures/folders/WatchController.h"

#include <dirent.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeb {
namespace {

// lstat, not stat, so the link itself is examined rather than its target.
bool isSymbolicLink(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A slice's pictures are read together, on every core, before the slice is encoded.
void learnFactsOfPictures(const std::vector<ImageItem>& items) {
    std::vector<std::shared_ptr<Image>> pictures;
    // Only the Image items are collected; subfolders in the slice are skipped.
    for (const auto& item : items) {
        if (const auto* picture = std::get_if<std::shared_ptr<Image>>(&item)) {
            pictures.push_back(*picture);
        }
    }
    Image::learnFacts(pictures);
}

} // namespace

FileSystemFolder::FileSystemFolder(std::optional<std::string> relativePath, std::string bookmarkName,
                                   BookmarkAccess& bookmarks)
    : relativePath_(std::move(relativePath)), bookmarkName_(std::move(bookmarkName)), bookmarks_(bookmarks) {}

std::shared_ptr<FileSystemFolder> FileSystemFolder::make(const std::string& relativePath,
                                                         const std::string& bookmarkName, BookmarkAccess& bookmarks,
                                                         std::optional<std::string> knownUrl) {
    // An empty relative path means the bookmarked folder itself and is stored as no relative path,
    // so removable and remove treat it as an added folder.
    auto relative = relativePath.empty() ? std::nullopt : std::optional<std::string>(relativePath);
    std::shared_ptr<FileSystemFolder> folder(new FileSystemFolder(relative, bookmarkName, bookmarks));
    // A caller that has just listed the parent passes the path it already built, which skips
    // resolving the bookmark again.
    folder->url_ = knownUrl ? knownUrl : folder->resolveUrl();
    if (!folder->url_ || access(folder->url_->c_str(), F_OK) != 0) {
        return nullptr;
    }
    return folder;
}

std::optional<std::string> FileSystemFolder::resolveUrl() {
    auto root = bookmarks_.resolveBookmark(bookmarkName_);
    // A resolution error is logged, while a bookmark that resolves to nothing returns none without
    // logging.
    if (!root) {
        ZLOG_ERROR("Error resolving folder url: {}", root.error().description);
        return std::nullopt;
    }
    if (!*root) {
        return std::nullopt;
    }
    // ConfinedPath::resolve yields none when the relative path leads outside the root, and make
    // then refuses the folder.
    return relativePath_ ? ConfinedPath::resolve(**root, *relativePath_) : *root;
}

std::string FileSystemFolder::identifier() const {
    // For an added folder the path part is empty: bookmark "abc" gives
    // "ZEFileSystemSourcePrefix+abc+", which parse reads back with an empty relative path.
    return FolderIdentifier{bookmarkName_, relativePath_.value_or("")}.text();
}

std::optional<std::string> FileSystemFolder::name() const {
    if (!url_) {
        return std::nullopt;
    }
    // g_filename_display_basename turns file-system bytes that are not UTF-8 into displayable
    // text.
    gchar* display = g_filename_display_basename(url_->c_str());
    std::string result(display);
    g_free(display);
    return result;
}

std::optional<std::string> FileSystemFolder::icon() {
    // Folder icons would come from the desktop's icon theme, which this subsystem does not
    // reach: added folders have none and the page shows its own folder symbol.
    return std::nullopt;
}

void FileSystemFolder::items(ItemsCompletion completion) {
    auto root = bookmarks_.resolveBookmark(bookmarkName_);
    // The location, root and relative path are copied into the closure; the bookmark store is
    // captured by reference and must outlive the listing.
    auto folder = url_;
    auto rootPath = root && *root ? **root : std::string();
    startListing(
        [folder, rootPath, relative = relativePath_, bookmark = bookmarkName_, &bookmarks = bookmarks_](
            ItemsSlicer& slicer) {
            if (!folder || rootPath.empty()) {
                return;
            }
            slicer.beforeDelivery(learnFactsOfPictures);
            FolderEntries::forEach(*folder, [&](const std::string& name, unsigned char type) {
                if (!slicer.beforeEntry()) {
                    return false;
                }
                // With relative "2020" and name "a.jpg", rel is "2020/a.jpg" and path is the
                // folder's location + "/a.jpg".
                auto rel = relative ? *relative + "/" + name : name;
                auto path = *folder + "/" + name;
                // A link may lead out of the added folder; such an entry is not part of it.
                if ((type == DT_LNK || type == DT_UNKNOWN) && isSymbolicLink(path) &&
                    !ConfinedPath::resolve(rootPath, rel)) {
                    return true;
                }
                switch (FolderEntries::kindOf(*folder, name, type)) {
                case FolderEntries::Kind::picture:
                    slicer.append(std::make_shared<FileSystemImage>(rel, bookmark, bookmarks, rootPath, path));
                    break;
                case FolderEntries::Kind::folder:
                    // A subfolder that vanishes meanwhile is not read and so holds nothing.
                    if (FolderEntries::holdsAnything(path)) {
                        // path is passed as knownUrl, so make only checks existence; it still
                        // returns none if the folder vanished after holdsAnything.
                        if (auto subfolder = make(rel, bookmark, bookmarks, path)) {
                            slicer.append(subfolder);
                        }
                    }
                    break;
                case FolderEntries::Kind::none:
                    break;
                }
                return true;
            });
        },
        std::move(completion));
}

void FileSystemFolder::pictureCount(CountCompletion completion) {
    BackgroundQueue::shared().async([folder = url_, completion = std::move(completion)] {
        // Counted on the background queue and reported on the main queue; a folder without a
        // location reports 0.
        std::int64_t count = folder ? FolderEntries::countOfEntries(*folder) : 0;
        MainQueue::async([completion, count] { completion(count); });
    });
}

void FileSystemFolder::watch(std::function<void()> notification) {
    if (!url_) {
        ZLOG_ERROR("Cannot watch folder, missing url");
        return;
    }
    WatchController::shared().setCurrentWatcher(
        std::make_unique<DirectoryWatcher>(*url_, [notification = std::move(notification)](DirectoryWatcher&) {
            notification();
        }));
}

Status FileSystemFolder::remove() {
    // A subfolder has no bookmark of its own, so removing it succeeds without effect.
    if (relativePath_) {
        return Status::ok();
    }
    // A failure from deleteBookmarkWithName becomes an Error; on success the root-items change is
    // posted with this folder's identifier.
    if (auto failure = bookmarks_.deleteBookmarkWithName(bookmarkName_, false)) {
        return Error(failure->description);
    }
    NotificationCenter::defaultCenter().post(notification_names::imageLibraryRootItemsDidChange, identifier());
    return Status::ok();
}

} // namespace zeb
