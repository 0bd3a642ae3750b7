#pragma once

#include "pictures/model/ImageSource.h"
#include "transfer/OpenPanel.h"

#include <memory>
#include <string>
#include <vector>

namespace zeb {

class BookmarkAccess;

// The folders the user added to the picture library, through the open panel or by dropping
// them on the window. Every operation completes before it returns.
class FileSystemImageSource : public ImageSource {
public:
    explicit FileSystemImageSource(BookmarkAccess& bookmarks);

    void rootItems(RootItemsCompletion completion) override;
    void imageForIdentifier(const std::string& identifier, ImageCompletion completion) override;
    void folderForIdentifier(const std::string& identifier, FolderCompletion completion) override;

    // Lets the user choose folders and adds them. On the main thread.
    void presentOpenPanel(OpenPanel& panel);
    // Adds folders in order, each once, and posts "ZEImageLibraryRootItemsDidChange" with
    // `object` when the root folders may have changed: after all were added, and also after a
    // failure part-way when some were stored before it. False on a failure (logged with
    // `failureMessage` in front).
    bool addFolders(const std::vector<std::string>& folders, const std::string& failureMessage,
                    const std::string& object = "");
    // Bookmarks a folder under a new name unless it already is; for the Pictures folder at start.
    void addFolderQuietly(const std::string& folder);

    BookmarkAccess& bookmarks() { return bookmarks_; }

private:
    BookmarkAccess& bookmarks_;
};

} // namespace zeb
