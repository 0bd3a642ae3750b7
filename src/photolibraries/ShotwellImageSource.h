#pragma once

#include "photolibraries/ShotwellLibrary.h"
#include "pictures/ImageSource.h"

#include <memory>
#include <string>

namespace zeb {

// The user's Shotwell library as a picture source, read-only. Its identifiers begin with
// "ZEPhotoKitSourcePrefix". Operations complete on the calling thread, which must not be the
// main thread: they read the database.
class ShotwellImageSource : public AuthorizedImageSource {
public:
    explicit ShotwellImageSource(std::string databasePath);

    // `pictureAuthorizationDenied` for a database that cannot be read, `io` for one that is
    // not a Shotwell library this program knows.
    void rootItems(RootItemsCompletion completion) override;
    void imageForIdentifier(const std::string& identifier, ImageCompletion completion) override;
    void folderForIdentifier(const std::string& identifier, FolderCompletion completion) override;

    const std::string& databasePath() const { return library_->databasePath(); }

private:
    std::shared_ptr<ShotwellLibrary> library_;
};

} // namespace zeb
