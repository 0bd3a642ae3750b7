#pragma once

namespace zeb {

// How characters are painted, apart from their font.
struct CharacterStyle {
    struct Colour {
        double red = 0;
        double green = 0;
        double blue = 0;
        double alpha = 1;
        bool operator==(const Colour&) const = default;
    };

    Colour colour;
    bool underline = false;
    bool strikethrough = false;
    double letterSpacing = 0; // layout points

    bool operator==(const CharacterStyle&) const = default;
};

} // namespace zeb
