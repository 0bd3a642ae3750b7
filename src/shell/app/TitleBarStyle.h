#pragma once

#include "shell/app/ColorText.h"

#include <string>

namespace zeb {

// The look of the main window's title bar in the branding colour: title, subtitle and buttons
// in white or black, whichever stands out more (WCAG contrast; one of them always reaches the
// 4.5:1 that text needs). A translucent colour is judged over white.
class TitleBarStyle {
public:
    // The style sheet for the header bar named `name` and everything in it.
    static std::string css(const ColorText& background, const std::string& name);
    static ColorText foreground(const ColorText& background);
    // The WCAG 2 contrast ratio of two opaque colours, 1 to 21.
    static double contrast(const ColorText& first, const ColorText& second);

private:
    static double relativeLuminance(const ColorText& color);
    static ColorText overWhite(const ColorText& color);
};

} // namespace zeb
