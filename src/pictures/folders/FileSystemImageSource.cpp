/*
 * Serves the folder source: it lists added folders as root items, turns folder and picture
 * identifiers back into objects, and stores bookmarks for folders the user adds. Each lookup calls
 * its completion before returning, and an identifier that cannot be resolved completes with a
 * not-exists error.
 */
#include "pictures/folders/FileSystemImageSource.h"

#include "core/files/Hashing.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "pictures/bookmarks/BookmarkAccess.h"
#include "pictures/folders/FileSystemFolder.h"
#include "pictures/folders/FileSystemIdentifier.h"
#include "pictures/folders/FileSystemImage.h"

#include <glib.h>

#include <algorithm>

namespace zeb {
namespace {

PictureError notExists(const std::string& identifier) {
    return PictureError{GeneralError::pictureNotExists, "no picture or folder " + identifier};
}

} // namespace

FileSystemImageSource::FileSystemImageSource(BookmarkAccess& bookmarks) : bookmarks_(bookmarks) {}

void FileSystemImageSource::rootItems(RootItemsCompletion completion) {
    auto names = bookmarks_.bookmarkNames();
    // g_ascii_strcasecmp orders case-insensitively by ASCII only, independent of the locale.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return g_ascii_strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    std::vector<std::shared_ptr<ImageFolder>> folders;
    for (const auto& name : names) {
        // Bookmarks whose folder does not resolve or no longer exists are left out without an
        // error.
        if (auto folder = FileSystemFolder::make("", name, bookmarks_)) {
            folders.push_back(std::move(folder));
        }
    }
    completion(std::move(folders));
}

void FileSystemImageSource::folderForIdentifier(const std::string& identifier, FolderCompletion completion) {
    auto parsed = FolderIdentifier::parse(identifier);
    // An unparsable identifier and a folder that make refuses give the same error.
    auto folder = parsed ? FileSystemFolder::make(parsed->relativePath, parsed->bookmark, bookmarks_) : nullptr;
    if (!folder) {
        completion(notExists(identifier));
        return;
    }
    completion(std::shared_ptr<ImageFolder>(std::move(folder)));
}

void FileSystemImageSource::imageForIdentifier(const std::string& identifier, ImageCompletion completion) {
    auto parsed = PictureIdentifier::parse(identifier);
    // An empty relative path would name the bookmarked folder, not a picture.
    if (!parsed || parsed->relativePath.empty()) {
        completion(notExists(identifier));
        return;
    }
    auto image = std::make_shared<FileSystemImage>(parsed->relativePath, parsed->bookmark, bookmarks_);
    auto path = image->url();
    // The identifier names the file only while its size and modification time are unchanged.
    if (!path || image->filesize() != parsed->size || image->lastModified().value_or(0) != parsed->modificationTime) {
        completion(notExists(identifier));
        return;
    }
    completion(std::shared_ptr<Image>(std::move(image)));
}

bool FileSystemImageSource::addFolders(const std::vector<std::string>& folders, const std::string& failureMessage,
                                       const std::string& object) {
    bool stored = false;
    bool failed = false;
    for (const auto& folder : folders) {
        // Stops at the first folder that fails; folders stored before it remain.
        auto location = bookmarks_.securityScopedURL(folder);
        auto name = location ? bookmarks_.saveBookmark(*location, newUUID())
                             : PictureResult<std::string>(location.error());
        if (!name) {
            ZLOG_ERROR("{}{}", failureMessage, name.error().description);
            failed = true;
            break;
        }
        stored = true;
    }
    // Posts when any folder was stored or none failed, including for an empty list; only a failure
    // on the first folder posts nothing.
    if (stored || !failed) {
        NotificationCenter::defaultCenter().post(notification_names::imageLibraryRootItemsDidChange, object);
    }
    return !failed;
}

void FileSystemImageSource::addFolderQuietly(const std::string& folder) {
    auto location = bookmarks_.securityScopedURL(folder);
    // Failures are ignored, both of locating the folder and of saving the bookmark.
    if (location) {
        (void)bookmarks_.saveBookmark(*location, newUUID());
    }
}

void FileSystemImageSource::presentOpenPanel(OpenPanel& panel) {
    panel.chooseFolders([this](std::optional<std::vector<std::string>> folders) {
        if (folders) {
            // The return value is dropped; failures are logged inside addFolders.
            addFolders(*folders, "Error adding bookmark: ", "FileSystemImageSource");
        }
    });
}

} // namespace zeb
