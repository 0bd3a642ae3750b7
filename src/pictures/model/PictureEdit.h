#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zeb {

// An area of a picture in its stored pixels, before any turn.
struct PixelRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const PixelRect&) const = default;
};

// Edits a photo manager keeps beside the file: a crop of the stored pixels, then a turn given
// as an EXIF orientation (1 to 8) that replaces the file's own.
struct PictureEdit {
    std::optional<PixelRect> crop;
    int orientation = 1;
    bool operator==(const PictureEdit&) const = default;

    // Stable text of the edit, for keys of renditions made with it.
    std::string key() const {
        auto text = std::to_string(orientation);
        if (crop) {
            text += "/" + std::to_string(crop->x) + "," + std::to_string(crop->y) + "," +
                    std::to_string(crop->width) + "," + std::to_string(crop->height);
        }
        return text;
    }
};

} // namespace zeb
