/*
 * Turns hexadecimal colour text into four channels from 0 to 1, and turns those channels back into
 * a CSS rgba() string. parse strips one leading "#" or lowercase "0x" and reads the digits as one
 * number. How it splits that number into channels depends on how many digits the text has. cssRGBA
 * scales the colour channels to 0–255 and prints alpha with three decimals.
 */
#include "shell/app/ColorText.h"

#include <glib.h>

#include <cstdint>

namespace zeb {
namespace {

// The leading hexadecimal digits as a number; a non-hexadecimal character ends it.
std::uint32_t leadingHexNumber(const std::string& digits) {
    // Each digit shifts in four bits, so eight digits fill all 32 bits and the longest accepted
    // length fits.
    std::uint32_t value = 0;
    for (char c : digits) {
        int digit = g_ascii_xdigit_value(c);
        if (digit < 0) {
            break;
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Isolates the field at shift and divides it by its largest value, so both 0xf and 0xff become
// 1.0.
double channel(std::uint32_t value, int shift, std::uint32_t mask) {
    return static_cast<double>((value >> shift) & mask) / static_cast<double>(mask);
}

} // namespace

ColorText ColorText::parse(const std::string& text) {
    std::string digits = text;
    // rfind with position 0 can only match at the start, so this is a prefix test.
    if (digits.rfind('#', 0) == 0) {
        digits.erase(0, 1);
    } else if (digits.rfind("0x", 0) == 0) {
        digits.erase(0, 2);
    }
    std::uint32_t value = leadingHexNumber(digits);
    // The case follows the text's length, not how many digits were read. For "f80", value 0xf80
    // gives red 15/15 = 1, green 8/15 ≈ 0.53, blue 0 and alpha 1.
    switch (digits.size()) {
    case 3:
        return {channel(value, 8, 0xf), channel(value, 4, 0xf), channel(value, 0, 0xf), 1};
    case 4:
        return {channel(value, 12, 0xf), channel(value, 8, 0xf), channel(value, 4, 0xf), channel(value, 0, 0xf)};
    case 6:
        return {channel(value, 16, 0xff), channel(value, 8, 0xff), channel(value, 0, 0xff), 1};
    case 8:
        return {channel(value, 24, 0xff), channel(value, 16, 0xff), channel(value, 8, 0xff), channel(value, 0, 0xff)};
    default:
        // Any length other than 3, 4, 6 or 8, including empty text, gives the member defaults:
        // opaque black.
        return {};
    }
}

std::string ColorText::cssRGBA() const {
    // The alpha is formatted without the locale, whose decimal separator may be a comma.
    char alphaText[G_ASCII_DTOSTR_BUF_SIZE];
    g_ascii_formatd(alphaText, sizeof alphaText, "%.3f", alpha);
    // Adding 0.5 before the int cast rounds non-negative channels to the nearest value: 0.5 × 255
    // + 0.5 = 128.
    return "rgba(" + std::to_string(static_cast<int>(red * 255 + 0.5)) + "," +
           std::to_string(static_cast<int>(green * 255 + 0.5)) + "," +
           std::to_string(static_cast<int>(blue * 255 + 0.5)) + "," + alphaText + ")";
}

} // namespace zeb
