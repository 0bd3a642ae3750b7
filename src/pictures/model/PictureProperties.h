#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zeb {

// What the header of a picture file says, before orientation is applied.
struct PictureProperties {
    std::int64_t width = 0;
    std::int64_t height = 0;
    int orientation = 1; // EXIF orientation, 1 to 8
    std::optional<std::string> dateTimeOriginal; // "yyyy:MM:dd HH:mm:ss"
    std::string loader;
};

} // namespace zeb
