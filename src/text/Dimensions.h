#pragma once

namespace zeb {

// A width and a height, in whatever unit the caller states (millimetres or pixels).
struct Dimensions {
    double width = 0;
    double height = 0;

    bool operator==(const Dimensions&) const = default;
};

} // namespace zeb
