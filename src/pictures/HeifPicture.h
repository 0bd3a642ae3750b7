#pragma once

#include "pictures/PixelSize.h"

#include <optional>
#include <string>

typedef struct _VipsImage VipsImage;

namespace zeb {

// What phone pictures (HEIF) carry besides the picture: the thumbnail their camera embedded.
// Safe from any thread.
class HeifPicture {
public:
    // The size of the largest thumbnail of the file's primary picture that has the picture's
    // shape; none without one or when libheif cannot read the file.
    static std::optional<PixelSize> thumbnailSize(const std::string& path);
    // A rendition scaled down to `longest` from the embedded thumbnail when it is at least that
    // large, which spares decoding the whole picture; none when it is smaller or cannot be
    // read (`message` then says why, or stays empty). The rendition carries the picture's
    // colour profile.
    static VipsImage* fromThumbnail(const std::string& path, int longest, std::string& message);
};

} // namespace zeb
