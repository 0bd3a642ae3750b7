/*
 * A width and height in pixels, compared field by field.
 */
#pragma once

#include <cstdint>

namespace zeb {

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

} // namespace zeb
