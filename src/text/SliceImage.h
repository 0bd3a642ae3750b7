#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zeb {

// Read-only view of one rendered slice: rows of 8-bit components, four per pixel in memory
// order blue, green, red, alpha with colour premultiplied by alpha (or one alpha component per
// pixel for an alpha mask). `owner` keeps the pixel memory alive as long as the view exists.
struct SliceImage {
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t bytesPerRow = 0;
    unsigned bitsPerPixel = 32;
    unsigned bitsPerComponent = 8;
    const std::uint8_t* pixels = nullptr;
    std::shared_ptr<const void> owner;

    unsigned componentsPerPixel() const {
        return bitsPerComponent == 0 ? 0 : bitsPerPixel / bitsPerComponent;
    }
    const std::uint8_t* row(std::size_t index) const { return pixels + index * bytesPerRow; }
};

} // namespace zeb
