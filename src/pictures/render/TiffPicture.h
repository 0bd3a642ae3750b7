#pragma once

#include <cstdint>
#include <string>

typedef struct _VipsImage VipsImage;

namespace zeb {

// TIFF files libvips does not decode (chroma-subsampled YCbCr, as some scanners write) read
// through libtiff's RGBA interface. Safe from any thread.
class TiffPicture {
public:
    // The most pixels read this way: libtiff decodes the whole picture into memory.
    static constexpr std::int64_t largestPixelCount = 100'000'000;

    // The picture's first page as 8-bit RGB, upright; none with `message` set on failure. The
    // caller owns the image.
    static VipsImage* decode(const std::string& path, std::string& message);
};

} // namespace zeb
