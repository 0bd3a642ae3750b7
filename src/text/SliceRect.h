#pragma once

namespace zeb {

// A band of an image in pixels; y runs downwards from the image's top row.
struct SliceRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const SliceRect&) const = default;
};

} // namespace zeb
