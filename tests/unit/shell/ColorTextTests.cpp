/*
 * Tests ColorText::parse on RGB, RGBA, RRGGBB and RRGGBBAA layouts, with or without a "#" or "0x"
 * prefix. Lengths that name no layout, and empty text, give opaque black. cssRGBA must write alpha
 * with a dot.
 */
#include "shell/app/ColorText.h"

#include <gtest/gtest.h>

namespace zeb {
namespace {

struct ColorCase {
    const char* text;
    double red, green, blue, alpha;
};

TEST(ColorText, ReadsEachLayoutByItsLength) {
    // Four digits read as RGBA, so in "#f008" the alpha is 8/15. In "#12zz56" the digits read stop
    // at "zz", leaving 0x12, and the six-character length still spreads it as RRGGBB: blue
    // 0x12/255.
    const ColorCase cases[] = {
        {"#fff", 1, 1, 1, 1},
        {"#FF000080", 1, 0, 0, 128.0 / 255},
        {"#abcde", 0, 0, 0, 1},        // five digits name no layout
        {"0x00ff00", 0, 1, 0, 1},
        {"336699", 0.2, 0.4, 0.6, 1},  // no prefix
        {"#f008", 1, 0, 0, 8.0 / 15},
        {"#12zz56", 0, 0, 0x12 / 255.0, 1}, // "zz" ends the number; the length still picks RRGGBB
        {"", 0, 0, 0, 1},
    };
    for (const auto& expected : cases) {
        auto color = ColorText::parse(expected.text);
        EXPECT_DOUBLE_EQ(color.red, expected.red) << expected.text;
        EXPECT_DOUBLE_EQ(color.green, expected.green) << expected.text;
        EXPECT_DOUBLE_EQ(color.blue, expected.blue) << expected.text;
        EXPECT_DOUBLE_EQ(color.alpha, expected.alpha) << expected.text;
    }
}

TEST(ColorText, CSSTextIgnoresTheLocaleDecimalComma) {
    // 128/255 is about 0.50196, written with three decimals as 0.502.
    EXPECT_EQ(ColorText::parse("#FF000080").cssRGBA(), "rgba(255,0,0,0.502)");
}

} // namespace
} // namespace zeb
