#pragma once

#include "photolibraries/shotwell/ShotwellLibrary.h"
#include "pictures/model/ImageSource.h"
#include "pictures/folders/Watcher.h"

#include <memory>
#include <string>

namespace zeb {

// The user's Shotwell library as a picture source, read-only. Its identifiers begin with
// "ZEPhotoKitSourcePrefix". Operations read the database off the main thread: called there,
// they complete on a background thread, else on the calling thread.
class ShotwellImageSource : public AuthorizedImageSource {
public:
    explicit ShotwellImageSource(std::string databasePath, ShotwellLibrary::Clock clock = nullptr);
    ~ShotwellImageSource() override;

    // `pictureAuthorizationDenied` for a database that cannot be read, `io` for one that is
    // not a Shotwell library this program knows.
    void rootItems(RootItemsCompletion completion) override;
    void imageForIdentifier(const std::string& identifier, ImageCompletion completion) override;
    void folderForIdentifier(const std::string& identifier, FolderCompletion completion) override;

    const std::string& databasePath() const { return library_->databasePath(); }
    // Posts "ZEImageLibraryRootItemsDidChange" from now on whenever Shotwell's changes alter the
    // root folders (a new or renamed event, tag or saved search). On the main thread.
    void watchRootItems();

private:
    std::shared_ptr<ShotwellLibrary> library_;
    std::unique_ptr<Watcher> rootWatcher_;
};

} // namespace zeb
