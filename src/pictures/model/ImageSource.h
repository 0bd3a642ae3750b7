#pragma once

#include "pictures/model/PictureError.h"

#include <functional>
#include <memory>
#include <vector>

namespace zeb {

class Image;
class ImageFolder;

// A source of pictures and folders. Identifiers that name nothing answer `pictureNotExists`.
class ImageSource {
public:
    using RootItemsCompletion = std::function<void(PictureResult<std::vector<std::shared_ptr<ImageFolder>>>)>;
    using ImageCompletion = std::function<void(PictureResult<std::shared_ptr<Image>>)>;
    using FolderCompletion = std::function<void(PictureResult<std::shared_ptr<ImageFolder>>)>;

    virtual ~ImageSource() = default;
    virtual void rootItems(RootItemsCompletion completion) = 0;
    virtual void imageForIdentifier(const std::string& identifier, ImageCompletion completion) = 0;
    virtual void folderForIdentifier(const std::string& identifier, FolderCompletion completion) = 0;
};

// A source that needs the user's permission before it can be read.
class AuthorizedImageSource : public ImageSource {};

} // namespace zeb
