#pragma once

#include <memory>
#include <variant>

namespace zeb {

class ImageFolder;
class Image;

// One entry of a folder listing: a folder or a picture.
using ImageItem = std::variant<std::shared_ptr<ImageFolder>, std::shared_ptr<Image>>;

} // namespace zeb
