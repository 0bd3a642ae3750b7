#pragma once

#include <string>

namespace zeb {

// A colour written as hexadecimal text: "#fff", "#ffff", "#ffffff", "#ffffffff" (or with
// "0x", or no prefix); any other length is opaque black.
struct ColorText {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static ColorText parse(const std::string& text);
    std::string cssRGBA() const;
};

} // namespace zeb
