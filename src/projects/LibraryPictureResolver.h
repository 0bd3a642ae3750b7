#pragma once

#include "projects/PictureResolver.h"

namespace zeb {

class ImageLibrary;

// Resolves a project's identifiers through the picture library: a retained copy first, else the
// picture of its source (an added folder or a photo manager's library).
class LibraryPictureResolver : public PictureResolver {
public:
    explicit LibraryPictureResolver(std::shared_ptr<ImageLibrary> library);
    void images(const std::set<std::string>& identifiers, Completion completion) override;

private:
    std::shared_ptr<ImageLibrary> library_;
};

} // namespace zeb
