/*
 * Builds header-bar CSS in a branding colour and picks white or black text by WCAG contrast. css
 * asks foreground for the text colour. foreground flattens the colour over white, then compares
 * its luminance-based contrast against white and against black.
 */
#include "shell/app/TitleBarStyle.h"

#include <algorithm>
#include <cmath>

namespace zeb {
namespace {

double linear(double channel) {
    // sRGB decoding: a channel of 0.5 becomes about 0.214.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

std::string TitleBarStyle::css(const ColorText& background, const std::string& name) {
    auto text = foreground(background).cssRGBA();
    auto bar = "headerbar#" + name;
    // Buttons lie flat on the bar, so that their text and icons meet the colour measured here.
    return bar + " { background: " + background.cssRGBA() + "; background-image: none; }\n" + bar +
           " .title, " + bar + " .subtitle, " + bar + " label, " + bar + " button, " + bar +
           " image { color: " + text + "; opacity: 1; text-shadow: none; -gtk-icon-shadow: none; }\n" + bar +
           " button { background: transparent; background-image: none; border-color: transparent; "
           "box-shadow: none; }\n" +
           bar + " button:hover { background: " + ColorText{0.5, 0.5, 0.5, 0.25}.cssRGBA() + "; }\n";
}

ColorText TitleBarStyle::foreground(const ColorText& background) {
    const ColorText white{1, 1, 1, 1};
    const ColorText black{0, 0, 0, 1};
    auto opaque = overWhite(background);
    // Ties go to white. For mid grey 0.5, luminance ≈ 0.214; contrast with white is 1.05/0.264 ≈
    // 4.0 and with black 0.264/0.05 ≈ 5.3, so black wins.
    return contrast(opaque, white) >= contrast(opaque, black) ? white : black;
}

double TitleBarStyle::contrast(const ColorText& first, const ColorText& second) {
    double a = relativeLuminance(first);
    double b = relativeLuminance(second);
    // The 0.05 keeps black from dividing by zero; white against black gives 1.05/0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

double TitleBarStyle::relativeLuminance(const ColorText& color) {
    return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

ColorText TitleBarStyle::overWhite(const ColorText& color) {
    // Black at alpha 0.5 becomes grey 0.5.
    auto blend = [&](double channel) { return channel * color.alpha + (1 - color.alpha); };
    return {blend(color.red), blend(color.green), blend(color.blue), 1};
}

} // namespace zeb
