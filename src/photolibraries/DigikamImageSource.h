#pragma once

#include "photolibraries/DigikamLibrary.h"
#include "pictures/ImageSource.h"

#include <memory>
#include <optional>
#include <string>

namespace zeb {

// The user's digiKam library as a picture source, read-only. Its identifiers begin with
// "ZEMediaLibrarySourcePrefix". Operations complete on the calling thread, which must not be
// the main thread: they read the database.
class DigikamImageSource : public ImageSource {
public:
    DigikamImageSource(std::string databasePath, std::shared_ptr<const VolumeLocator> volumes);
    // A library this program cannot read (digiKam on a MySQL server): every call answers `io`.
    static std::shared_ptr<DigikamImageSource> unavailable(std::string reason);

    void rootItems(RootItemsCompletion completion) override;
    void imageForIdentifier(const std::string& identifier, ImageCompletion completion) override;
    void folderForIdentifier(const std::string& identifier, FolderCompletion completion) override;

private:
    DigikamImageSource() = default;

    std::shared_ptr<DigikamLibrary> library_;
    std::optional<std::string> unavailableReason_;
};

} // namespace zeb
