#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeb {

// The scalar parameter types, read from the raw parameter text instead of by a JSON decoder.
// Each always yields a value.
struct CustomDecodable {
    // The UTF-8 text without its first and last character; escapes are not resolved.
    static std::string decodeString(std::string_view bytes);
    // A decimal integer with an optional sign; 0 when the text is not one.
    static std::int64_t decodeInteger(std::string_view bytes);
    // The whole text as a decimal integer with an optional sign; none when it is not one.
    static std::optional<std::int64_t> integerValue(std::string_view text);
    // A floating-point number; 0 when the text is not one.
    static double decodeDouble(std::string_view bytes);
};

} // namespace zeb
