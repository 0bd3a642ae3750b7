#pragma once

#include "pictures/model/ImageFolder.h"

#include <optional>
#include <string>

namespace zeb {

class BookmarkAccess;

// An added folder (no relative path) or a folder below one.
class FileSystemFolder : public ImageFolder {
public:
    // None when the bookmark does not resolve, the path leads outside the added folder, or
    // nothing is there. `knownUrl` is the location when the caller already resolved it.
    static std::shared_ptr<FileSystemFolder> make(const std::string& relativePath, const std::string& bookmarkName,
                                                  BookmarkAccess& bookmarks,
                                                  std::optional<std::string> knownUrl = std::nullopt);

    std::string identifier() const override;
    bool removable() const override { return !relativePath_; }
    std::optional<std::string> name() const override;
    std::optional<std::string> icon() override;
    void items(ItemsCompletion completion) override;
    void pictureCount(CountCompletion completion) override;
    void watch(std::function<void()> notification) override;
    Status remove() override;

    const std::optional<std::string>& url() const { return url_; }
    const std::string& bookmarkName() const { return bookmarkName_; }
    const std::optional<std::string>& relativePath() const { return relativePath_; }

private:
    FileSystemFolder(std::optional<std::string> relativePath, std::string bookmarkName, BookmarkAccess& bookmarks);
    std::optional<std::string> resolveUrl();

    std::optional<std::string> relativePath_;
    std::string bookmarkName_;
    BookmarkAccess& bookmarks_;
    std::optional<std::string> url_;
};

} // namespace zeb
