/*
 * Implements a picture file by bookmark and relative path. It caches its root, location, file
 * state and identifier under one mutex. The size, the time and the identifier all derive from a
 * single file-state read.
 */
#include "pictures/folders/FileSystemImage.h"

#include "core/files/ConfinedPath.h"
#include "core/Log.h"
#include "pictures/bookmarks/BookmarkAccess.h"
#include "pictures/folders/FileSystemIdentifier.h"

namespace zeb {

FileSystemImage::FileSystemImage(std::string relativePath, std::string bookmarkName, BookmarkAccess& bookmarks,
                                 std::optional<std::string> root, std::optional<std::string> path)
    : relativePath_(std::move(relativePath)), bookmarkName_(std::move(bookmarkName)), bookmarks_(bookmarks),
      root_(std::move(root)) {
    // A path is kept only together with a root; a path given alone is ignored and resolved later.
    if (path && root_) {
        url_ = std::move(path);
    }
}

std::optional<std::string> FileSystemImage::url() const {
    std::lock_guard lock(mutex_);
    if (url_) {
        return *url_;
    }
    if (!root_) {
        auto resolved = bookmarks_.resolveBookmark(bookmarkName_);
        // A failed resolution is not cached, so a later call tries again.
        if (!resolved || !*resolved) {
            ZLOG_ERROR("Failed to resolve URL with bookmarkname {}", bookmarkName_);
            return std::nullopt;
        }
        root_ = **resolved;
    }
    // An empty relative path, or one leading outside the root, is cached as none.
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
    // Built outside the lock, because filesize and lastModified lock the same mutex through
    // fileState.
    auto text = PictureIdentifier{filesize(), lastModified().value_or(0), bookmarkName_, relativePath_}.text();
    std::lock_guard lock(mutex_);
    identifier_ = text;
    return text;
}

} // namespace zeb

namespace zeb {

std::optional<PictureFactsIndex::Key> FileSystemImage::fileState() const {
    {
        std::lock_guard lock(mutex_);
        if (fileState_) {
            return *fileState_;
        }
    }
    auto path = url();
    // A missing state is cached too, so size 0 and no time stay fixed for this object.
    auto state = path ? PictureFactsIndex::keyOf(*path) : std::nullopt;
    if (!state) {
        ZLOG_ERROR("Cannot read the attributes of picture {}", relativePath_);
    }
    std::lock_guard lock(mutex_);
    fileState_ = state;
    return state;
}

std::int64_t FileSystemImage::filesize() const {
    auto state = fileState();
    return state ? state->size : 0;
}

std::optional<double> FileSystemImage::lastModified() const {
    auto state = fileState();
    if (!state) {
        return std::nullopt;
    }
    // Seconds plus the fraction, computed as always: identifiers the page keeps carry this value.
    auto seconds = state->modified / 1'000'000'000;
    auto nanoseconds = state->modified % 1'000'000'000;
    if (nanoseconds < 0) {
        nanoseconds += 1'000'000'000;
        seconds -= 1;
    }
    return static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
}

std::optional<PictureFactsIndex::Key> FileSystemImage::fileKey() const {
    return fileState();
}

} // namespace zeb
