#pragma once

#include "pictures/model/Image.h"
#include "pictures/model/ImageFolder.h"
#include "pictures/model/ItemsSlicer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zeb {

// The listing of a library folder: its folders, then its pictures, whose rows are read one
// slice at a time so that the first slice comes at once and memory stays small whatever the
// size of the folder. A failed read ends the listing with that failure (logged).
class SlicedListing {
public:
    using Fetch = std::function<PictureResult<std::vector<std::shared_ptr<Image>>>(const std::vector<std::int64_t>&)>;

    static void run(const std::string& what, std::vector<std::shared_ptr<ImageFolder>> folders,
                    const std::vector<std::int64_t>& pictureIds, const Fetch& fetch, ItemsSlicer& slicer);
};

} // namespace zeb
