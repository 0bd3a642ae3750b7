#pragma once

#include <string>

namespace zeb::test {

// Writes a minimal TrueType font whose glyphs make text positions easy to check: 1000 units
// per em, ascender 800, descender 200, no line gap, x-height 500 and a font box reaching
// 200 units below the baseline. Every printable ASCII character is a solid box from x 50 to
// 550 and from the baseline up to 700, with an advance of 600; space and no-break space are
// empty with the same advance.
class TestFontBuilder {
public:
    struct Face {
        std::string family;
        std::string styleName = "Regular";
        bool bold = false;
        bool italic = false;
    };

    static void write(const std::string& path, const Face& face);
};

} // namespace zeb::test
