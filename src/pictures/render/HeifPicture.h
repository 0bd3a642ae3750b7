#pragma once

#include <string>

typedef struct _VipsImage VipsImage;

namespace zeb {

// What phone pictures (HEIF) carry besides the picture: the thumbnail their camera embedded.
// Safe from any thread.
class HeifPicture {
public:
    // A rendition scaled down to `longest` from the embedded thumbnail when it is at least that
    // large, which spares decoding the whole picture; none when it is smaller or cannot be
    // read (`message` then says why, or stays empty). The rendition carries the picture's
    // colour profile.
    static VipsImage* fromThumbnail(const std::string& path, int longest, std::string& message);
};

} // namespace zeb
