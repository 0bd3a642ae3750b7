#pragma once

#include "pictures/model/PictureProperties.h"

#include <cstdint>
#include <optional>
#include <string>

typedef struct _VipsImage VipsImage;

namespace zeb {

// Camera raw files through LibRaw: every maker's format LibRaw reads except Nikon's, whose
// raw files are no pictures here. Safe from any thread; each call opens the file anew.
class RawPicture {
public:
    // The most a raw picture may hold, in pixels and in what LibRaw allocates for it.
    static constexpr std::int64_t largestPixelCount = 160'000'000;
    static constexpr unsigned largestAllocationMegabytes = 2048;

    // Whether the name has the extension of a camera raw format we read.
    static bool isRawName(const std::string& name);
    enum class Kind { notRaw, raw, dng, leftOut };
    // What LibRaw makes of the file: no raw file, a raw file (also where a TIFF-like format
    // fools it), a DNG, or a raw file we leave out.
    static Kind kindOf(const std::string& path);
    // Whether LibRaw reads the file as a camera raw picture we accept.
    static bool opens(const std::string& path);
    // Size and orientation as stored, and the capture time, from the file.
    static std::optional<PictureProperties> properties(const std::string& path, std::string& message);
    // The upright picture, its longer side at most `size` (never enlarged): from the embedded
    // preview when that is large enough, else developed. The caller owns the image; none
    // with `message` set on failure.
    static VipsImage* upright(const std::string& path, std::int64_t size, std::string& message);
};

} // namespace zeb
