/*
 * Reads scalar parameters straight from their raw text. A string drops one character at each end,
 * an integer goes through std::from_chars and a double through g_ascii_strtod. Every reader
 * answers bad input with an empty string or zero rather than an error.
 */
#include "bridge/CustomDecodable.h"

#include <glib.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace zeb {

std::string CustomDecodable::decodeString(std::string_view bytes) {
    if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
        return {};
    }
    // With fewer than two characters nothing lies between the ends. For example "\"ab\"" yields
    // ab, while "x" yields an empty string.
    if (g_utf8_strlen(bytes.data(), static_cast<gssize>(bytes.size())) < 2) {
        return {};
    }
    // Both ends step by whole UTF-8 characters, so a multibyte first or last character is dropped
    // entirely, never split.
    const char* begin = g_utf8_next_char(bytes.data());
    const char* end = g_utf8_find_prev_char(bytes.data(), bytes.data() + bytes.size());
    return std::string(begin, end);
}

std::int64_t CustomDecodable::decodeInteger(std::string_view bytes) {
    if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
        return 0;
    }
    return integerValue(bytes).value_or(0);
}

std::optional<std::int64_t> CustomDecodable::integerValue(std::string_view text) {
    // std::from_chars does not accept a leading '+', so one is stripped here. "+-5" is refused so
    // that two signs cannot pass: "+42" gives 42, "-7" gives -7.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text, a value outside int64 range, or trailing text such as "12a" all give none.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

double CustomDecodable::decodeDouble(std::string_view bytes) {
    if (bytes.empty() || !g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr) ||
        g_ascii_isspace(bytes.front())) {
        return 0;
    }
    // The copy supplies the NUL terminator that g_ascii_strtod needs. That parser ignores the
    // locale, so the decimal point is always '.'.
    std::string text(bytes);
    char* end = nullptr;
    double value = g_ascii_strtod(text.c_str(), &end);
    // Text left after the number, as in "1.5x", makes the whole value 0.
    if (end != text.c_str() + text.size()) {
        return 0;
    }
    return value;
}

} // namespace zeb
