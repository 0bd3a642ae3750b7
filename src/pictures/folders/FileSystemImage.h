#pragma once

#include "pictures/model/Image.h"

#include <mutex>
#include <optional>
#include <string>

namespace zeb {

class BookmarkAccess;

// A picture file inside an added folder, named by its bookmark and its path below it.
class FileSystemImage : public Image {
public:
    // `root`, when known, is the bookmarked folder already resolved, and `path` the file's
    // location already confined to it (listings pass both, so that each picture does not
    // resolve the bookmark and its path again).
    FileSystemImage(std::string relativePath, std::string bookmarkName, BookmarkAccess& bookmarks,
                    std::optional<std::string> root = std::nullopt, std::optional<std::string> path = std::nullopt);

    // Size and modification time are read once, so the identifier stays the same for this object.
    std::string identifier() const override;
    std::int64_t filesize() const override;
    std::optional<double> lastModified() const override;
    std::optional<PictureFactsIndex::Key> fileKey() const override;
    // The file inside the bookmarked folder; none when the bookmark does not resolve or the
    // path would lead outside it.
    std::optional<std::string> url() const override;

    const std::string& relativePath() const { return relativePath_; }
    const std::string& bookmarkName() const { return bookmarkName_; }

private:
    // The file's key, read with one call the first time it or the size or time is asked.
    std::optional<PictureFactsIndex::Key> fileState() const;

    std::string relativePath_;
    std::string bookmarkName_;
    BookmarkAccess& bookmarks_;
    mutable std::mutex mutex_;
    mutable std::optional<std::string> root_;
    mutable std::optional<std::optional<std::string>> url_;
    mutable std::optional<std::string> identifier_;
    mutable std::optional<std::optional<PictureFactsIndex::Key>> fileState_;
};

} // namespace zeb
