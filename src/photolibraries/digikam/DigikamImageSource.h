#pragma once

#include "photolibraries/digikam/DigikamLibrary.h"
#include "pictures/model/ImageSource.h"
#include "pictures/folders/Watcher.h"

#include <memory>
#include <optional>
#include <string>

namespace zeb {

// The user's digiKam library as a picture source, read-only. Its identifiers begin with
// "ZEMediaLibrarySourcePrefix". Operations read the database off the main thread: called
// there, they complete on a background thread, else on the calling thread.
class DigikamImageSource : public ImageSource {
public:
    DigikamImageSource(std::string databasePath, std::shared_ptr<const VolumeLocator> volumes);
    // A library this program cannot read (digiKam on a MySQL server): every call answers `io`.
    static std::shared_ptr<DigikamImageSource> unavailable(std::string reason);
    ~DigikamImageSource() override;

    void rootItems(RootItemsCompletion completion) override;
    void imageForIdentifier(const std::string& identifier, ImageCompletion completion) override;
    void folderForIdentifier(const std::string& identifier, FolderCompletion completion) override;
    // Posts "ZEImageLibraryRootItemsDidChange" from now on whenever digiKam's changes alter the
    // root folders (an album root or the first tag). On the main thread.
    void watchRootItems();

private:
    DigikamImageSource() = default;

    std::shared_ptr<DigikamLibrary> library_;
    std::optional<std::string> unavailableReason_;
    std::unique_ptr<Watcher> rootWatcher_;
};

} // namespace zeb
