/*
 * Parses CSS value strings into numbers, lengths, font sizes, weights, family lists and colours.
 * Helpers trim ASCII white space, lowercase with GLib, and split a text into its leading number
 * and its lowercased rest; the public parsers build on that split and return none on input they do
 * not accept. Colours go through a parser of rgb() arguments or through Pango for names and hex
 * forms.
 */
#include "text/CSSValues.h"

#include <glib.h>
#include <pango/pango.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <vector>

namespace zeb {
namespace {

std::string lowercase(const std::string& text) {
    // ASCII-only lowercasing; GLib returns a new buffer that must be freed.
    gchar* lower = g_ascii_strdown(text.c_str(), -1);
    std::string result(lower);
    g_free(lower);
    return result;
}

std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n\f");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n\f") - first + 1);
}

// The leading number of the text and the rest after it.
std::optional<std::pair<double, std::string>> splitNumber(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes a leading minus but no plus, and no leading white space, which callers trim
    // first.
    if (begin != end && *begin == '+') {
        ++begin;
    }
    double value = 0;
    auto [position, error] = std::from_chars(begin, end, value);
    // "inf" and "nan" parse but are refused.
    if (error != std::errc() || !std::isfinite(value)) {
        return std::nullopt;
    }
    // "12PX" gives 12 and "px"; "abc" gives none.
    return std::pair{value, lowercase(std::string(position, end))};
}

std::vector<std::string> functionArguments(const std::string& text) {
    auto open = text.find('(');
    auto close = text.rfind(')');
    std::vector<std::string> arguments;
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return arguments;
    }
    std::string inner = text.substr(open + 1, close - open - 1);
    for (char& c : inner) {
        // Commas and slashes count as separators, so "1, 2, 3 / 0.5" yields four arguments; empty
        // pieces from repeated separators are dropped below.
        c = (c == ',' || c == '/') ? ' ' : c;
    }
    gchar** parts = g_strsplit_set(inner.c_str(), " \t", -1);
    for (gchar** part = parts; *part; ++part) {
        if (**part) {
            arguments.emplace_back(*part);
        }
    }
    g_strfreev(parts);
    return arguments;
}

std::optional<double> channel(const std::string& argument, double scale) {
    auto parsed = splitNumber(argument);
    if (!parsed) {
        return std::nullopt;
    }
    // "50%" gives 0.5 on any channel; "128" with scale 255 gives about 0.502; results are clamped
    // to 0…1.
    double value = parsed->second == "%" ? parsed->first / 100.0 : parsed->first / scale;
    return std::clamp(value, 0.0, 1.0);
}

std::optional<CharacterStyle::Colour> functionalColour(const std::string& value) {
    auto arguments = functionArguments(value);
    if (arguments.size() != 3 && arguments.size() != 4) {
        return std::nullopt;
    }
    std::array<std::optional<double>, 4> channels{
        channel(arguments[0], 255), channel(arguments[1], 255), channel(arguments[2], 255),
        arguments.size() == 4 ? channel(arguments[3], 1) : 1.0};
    for (const auto& c : channels) {
        if (!c) {
            return std::nullopt;
        }
    }
    return CharacterStyle::Colour{*channels[0], *channels[1], *channels[2], *channels[3]};
}

} // namespace

std::optional<double> CSSValues::number(const std::string& value) {
    auto parsed = splitNumber(trimmed(value));
    if (!parsed || !parsed->second.empty()) {
        return std::nullopt;
    }
    return parsed->first;
}

std::optional<double> CSSValues::length(const std::string& value, double relativeTo) {
    auto parsed = splitNumber(trimmed(value));
    if (!parsed) {
        return std::nullopt;
    }
    static const std::map<std::string, double> pointsPerUnit{
        {"px", 1.0},
        {"pt", pointsPerInch / 72.0},
        {"pc", pointsPerInch / 6.0},
        {"in", pointsPerInch},
        {"cm", pointsPerInch / 2.54},
        {"mm", pointsPerInch / 25.4},
        {"q", pointsPerInch / 101.6},
        {"rem", defaultFontSize},
    };
    const auto& [amount, unit] = *parsed;
    if (unit.empty()) {
        // "0" gives 0, while "5" gives none.
        return amount == 0 ? std::optional(0.0) : std::nullopt;
    }
    // With relativeTo 16, "1.5em" gives 24 and "50%" gives 8.
    if (unit == "em") {
        return amount * relativeTo;
    }
    if (unit == "%") {
        return amount / 100.0 * relativeTo;
    }
    auto factor = pointsPerUnit.find(unit);
    if (factor == pointsPerUnit.end()) {
        return std::nullopt;
    }
    // "2mm" gives 2 × 96 ÷ 25.4 ≈ 7.56; units are matched after lowercasing, so "4Q" finds "q".
    return amount * factor->second;
}

std::optional<double> CSSValues::fontSize(const std::string& value, double parentSize) {
    static const std::map<std::string, double> keywords{
        {"xx-small", 9}, {"x-small", 10}, {"small", 13},    {"medium", 16},
        {"large", 18},   {"x-large", 24}, {"xx-large", 32}, {"xxx-large", 48},
    };
    // Keywords are matched case-insensitively; the raw value goes on to length, which trims and
    // lowercases its unit itself.
    auto keyword = lowercase(trimmed(value));
    if (auto size = keywords.find(keyword); size != keywords.end()) {
        return size->second;
    }
    if (keyword == "smaller") {
        // With a parent of 16, "smaller" gives about 13.33 and "larger" 19.2.
        return parentSize / 1.2;
    }
    if (keyword == "larger") {
        return parentSize * 1.2;
    }
    auto size = length(value, parentSize);
    // Negative sizes are refused.
    return size && *size >= 0 ? size : std::nullopt;
}

std::optional<double> CSSValues::legacyFontSize(const std::string& value) {
    static constexpr std::array<double, 7> sizes{10, 13, 16, 18, 24, 32, 48};
    auto text = trimmed(value);
    // The sign is read from the text because the parsed number drops a leading plus.
    bool relative = !text.empty() && (text[0] == '+' || text[0] == '-');
    auto parsed = splitNumber(text);
    if (!parsed) {
        return std::nullopt;
    }
    // A whole position of the seven sizes; one beyond them is the nearest size.
    double position = std::trunc(parsed->first) + (relative ? 3 : 0);
    // "+2" gives position 5 and 24; "-1" gives 2 and 13; "9" clamps to 7 and 48; "3.7" truncates
    // to 3 and 16.
    return sizes[static_cast<std::size_t>(std::clamp(position, 1.0, 7.0)) - 1];
}

std::optional<int> CSSValues::fontWeight(const std::string& value, int parentWeight) {
    auto keyword = lowercase(trimmed(value));
    if (keyword == "normal") {
        return 400;
    }
    if (keyword == "bold") {
        return 700;
    }
    if (keyword == "bolder") {
        // Parent 400 becomes 700 when bolder and 100 when lighter; parent 700 becomes 900 and 400.
        return parentWeight < 350 ? 400 : (parentWeight < 550 ? 700 : 900);
    }
    if (keyword == "lighter") {
        return parentWeight < 550 ? 100 : (parentWeight < 750 ? 400 : 700);
    }
    auto weight = number(keyword);
    if (!weight || *weight < 1 || *weight > 1000) {
        return std::nullopt;
    }
    // Fractions are truncated: "550.5" gives 550.
    return static_cast<int>(*weight);
}

std::string CSSValues::fontFamily(const std::string& value) {
    std::string families;
    // Split at every comma; quote characters are dropped wherever they occur, so "'Times New
    // Roman', serif" becomes "Times New Roman,serif".
    gchar** names = g_strsplit(value.c_str(), ",", -1);
    for (gchar** name = names; *name; ++name) {
        std::string family;
        for (char c : trimmed(*name)) {
            if (c != '"' && c != '\'') {
                family += c;
            }
        }
        family = trimmed(family);
        if (!family.empty()) {
            families += (families.empty() ? "" : ",") + family;
        }
    }
    g_strfreev(names);
    return families;
}

std::optional<CharacterStyle::Colour> CSSValues::colour(const std::string& value) {
    auto text = lowercase(trimmed(value));
    // Any text beginning with "rgb" goes to the functional parser, covering rgb() and rgba().
    if (text.rfind("rgb", 0) == 0) {
        return functionalColour(text);
    }
    if (text == "transparent") {
        return CharacterStyle::Colour{0, 0, 0, 0};
    }
    PangoColor parsed;
    // Opaque unless the text itself gives an alpha.
    guint16 alpha = 0xFFFF;
    if (!pango_color_parse_with_alpha(&parsed, &alpha, text.c_str())) {
        return std::nullopt;
    }
    // Pango's channels run to 65535, scaled here to 0…1.
    return CharacterStyle::Colour{parsed.red / 65535.0, parsed.green / 65535.0,
                                  parsed.blue / 65535.0, alpha / 65535.0};
}

} // namespace zeb
