/*
 * Locates one picture file under a root folder and builds its identifier, caching both behind one
 * mutex.
 */
#include "pictures/FileSystemImage.h"

#include "core/ConfinedPath.h"
#include "core/Log.h"
#include "pictures/BookmarkAccess.h"
#include "pictures/FileSystemIdentifier.h"

namespace zeb {

FileSystemImage::FileSystemImage(std::string relativePath, std::string bookmarkName, BookmarkAccess& bookmarks,
                                 std::optional<std::string> root)
    : relativePath_(std::move(relativePath)), bookmarkName_(std::move(bookmarkName)), bookmarks_(bookmarks),
      root_(std::move(root)) {}

std::optional<std::string> FileSystemImage::url() const {
    std::lock_guard lock(mutex_);
    if (url_) {
        return *url_;
    }
    // A root not given at construction is resolved from the bookmark; a failed resolution is
    // logged and not cached, so the next call tries again.
    if (!root_) {
        auto resolved = bookmarks_.resolveBookmark(bookmarkName_);
        if (!resolved || !*resolved) {
            ZLOG_ERROR("Failed to resolve URL with bookmarkname {}", bookmarkName_);
            return std::nullopt;
        }
        root_ = **resolved;
    }
    // An empty relative path yields no URL; otherwise the path is resolved against the root, and
    // the result is cached.
    url_ = relativePath_.empty() ? std::nullopt : ConfinedPath::resolve(*root_, relativePath_);
    return *url_;
}

std::string FileSystemImage::identifier() const {
    {
        std::lock_guard lock(mutex_);
        if (identifier_) {
            return *identifier_;
        }
    }
    // Size and modification time are read without holding the lock; a missing time counts as 0.
    auto text = PictureIdentifier{filesize(), lastModified().value_or(0), bookmarkName_, relativePath_}.text();
    std::lock_guard lock(mutex_);
    identifier_ = text;
    return text;
}

} // namespace zeb
