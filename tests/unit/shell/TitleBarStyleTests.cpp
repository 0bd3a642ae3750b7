/*
 * Checks that the title bar picks white or dark text for a branding colour so the WCAG contrast
 * ratio stays at least 4.5, and that the generated CSS reaches every part of the header bar.
 */
#include "shell/app/TitleBarStyle.h"

#include <gtest/gtest.h>

namespace zeb {
namespace {

TEST(TitleBarStyle, TextStandsOutOnAnyBrandingColour) {
    const struct {
        const char* background;
        bool whiteText;
    } cases[] = {
        {"#000000", true},  {"#ffffff", false}, {"#20262a", true}, {"#777777", false}, // white on #777 is 4.48:1
        {"#0000ff", true},  {"#ffff00", false}, {"#ff0000", false}, {"#00000020", false}, // nearly clear: over white
        {"#767676", false}, {"#5a5a5a", true},
    };
    // Each case checks the chosen colour, where white means red is 1, and the ratio against the
    // background flattened onto white. For #00000020 the small alpha makes the blend nearly white,
    // so dark text is expected.
    for (const auto& c : cases) {
        auto background = ColorText::parse(c.background);
        auto text = TitleBarStyle::foreground(background);
        EXPECT_EQ(text.red == 1, c.whiteText) << c.background;
        // Composites a channel over white as channel·alpha + (1 − alpha): alpha 0 gives 1, and
        // alpha 1 gives the channel itself.
        auto overWhite = [&](double channel) { return channel * background.alpha + 1 - background.alpha; };
        ColorText opaque{overWhite(background.red), overWhite(background.green), overWhite(background.blue), 1};
        EXPECT_GE(TitleBarStyle::contrast(opaque, text), 4.5) << c.background;
    }
    // Sweep: every grey and every pure hue level stays readable.
    for (int level = 0; level <= 255; ++level) {
        // Sweeping 256 levels of grey and of red, green, blue and yellow covers the switch point
        // between the two text colours, where a badly placed threshold would fall below 4.5.
        double v = level / 255.0;
        for (const ColorText& background : {ColorText{v, v, v, 1}, ColorText{v, 0, 0, 1}, ColorText{0, v, 0, 1},
                                            ColorText{0, 0, v, 1}, ColorText{v, v, 0, 1}}) {
            EXPECT_GE(TitleBarStyle::contrast(background, TitleBarStyle::foreground(background)), 4.5) << level;
        }
    }
}

TEST(TitleBarStyle, ContrastFollowsWCAG) {
    // Black on white is the largest ratio, (1+0.05)/(0+0.05) = 21; equal colours give 1.
    EXPECT_NEAR(TitleBarStyle::contrast({0, 0, 0, 1}, {1, 1, 1, 1}), 21, 1e-9);
    EXPECT_NEAR(TitleBarStyle::contrast({1, 1, 1, 1}, {1, 1, 1, 1}), 1, 1e-9);
    EXPECT_NEAR(TitleBarStyle::contrast(ColorText::parse("#777777"), {1, 1, 1, 1}), 4.48, 0.01);
}

TEST(TitleBarStyle, TheRuleReachesTitleSubtitleAndButtons) {
    // The rule must name every header bar part by the given widget name. #20262a is dark, so the
    // colour printed is opaque white.
    auto css = TitleBarStyle::css(ColorText::parse("#20262a"), "bar");
    for (const char* selector : {"headerbar#bar .title", "headerbar#bar .subtitle", "headerbar#bar button",
                                 "headerbar#bar image", "headerbar#bar {"}) {
        EXPECT_NE(css.find(selector), std::string::npos) << selector;
    }
    EXPECT_NE(css.find("color: rgba(255,255,255,1.000)"), std::string::npos) << css;
}

} // namespace
} // namespace zeb
