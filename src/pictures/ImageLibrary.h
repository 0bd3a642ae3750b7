#pragma once

#include "pictures/PlatformPhotoLibrary.h"
#include "pictures/retained/RetainedImageSource.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zeb {

// The user's pictures from every source together with their retained copies.
class ImageLibrary {
public:
    using ImagesCompletion = std::function<void(std::vector<std::shared_ptr<Image>>)>;

    ImageLibrary(std::shared_ptr<RetainedImageSource> retainedImagesSource,
                 std::shared_ptr<PlatformPhotoLibrary> platformLibrary);

    // The program's library: the retained store in the application-support folder (the
    // program stops without it), the added folders with the desktop's Pictures folder among
    // them, and `librarySources` before them. On the main thread.
    static std::shared_ptr<ImageLibrary> makeDefault(std::vector<PrefixedSource> librarySources = {});
    // The desktop's Pictures folder; none when the desktop names none or names the home folder.
    static std::optional<std::string> desktopPicturesFolder();

    const std::shared_ptr<RetainedImageSource>& retainedImagesSource() const { return retainedImagesSource_; }
    const std::shared_ptr<PlatformPhotoLibrary>& platformLibrary() const { return platformLibrary_; }

    // The pictures of the identifiers that name one (a retained copy first, else its source),
    // in the order their lookups answered; on the shared background queue. Unknown ones are
    // logged and left out.
    void images(const std::vector<std::string>& identifiers, ImagesCompletion completion);
    // The retained copy, else the picture of the identifier's source; `noSource` when no source
    // takes the identifier. Completes on the calling thread when the source does.
    void findImage(const std::string& identifier, GeneralError noSource, ImageSource::ImageCompletion completion);

private:
    std::shared_ptr<RetainedImageSource> retainedImagesSource_;
    std::shared_ptr<PlatformPhotoLibrary> platformLibrary_;
};

} // namespace zeb
