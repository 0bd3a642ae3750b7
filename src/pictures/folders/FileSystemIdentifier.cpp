/*
 * Writes and reads the '+'-separated identifiers of folders and pictures: a fixed number of
 * leading fields, with the last field taking the rest, so a '+' inside a relative path survives.
 * Numbers are read strictly and fall back to zero rather than failing the parse.
 */
#include "pictures/folders/FileSystemIdentifier.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace zeb {
namespace {

// The parts between "+" signs; the part at `restFrom` keeps every later "+".
std::vector<std::string_view> tokens(std::string_view text, std::size_t restFrom) {
    std::vector<std::string_view> parts;
    // restFrom counts fields: with restFrom 3, "P+b+x+y" gives "P", "b" and "x+y".
    while (parts.size() + 1 < restFrom) {
        auto plus = text.find('+');
        // Too few '+' signs leave fewer parts, and callers check the count.
        if (plus == std::string_view::npos) {
            break;
        }
        parts.push_back(text.substr(0, plus));
        text.remove_prefix(plus + 1);
    }
    parts.push_back(text);
    return parts;
}

template <typename Number>
Number numberOrZero(std::string_view token) {
    Number value{};
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // A token with trailing characters, such as "12abc", or one out of range gives 0.
    if (error != std::errc() || end != token.data() + token.size()) {
        return Number{};
    }
    if constexpr (std::is_floating_point_v<Number>) {
        if (!std::isfinite(value)) {
            return Number{};
        }
    }
    return value;
}

} // namespace

std::optional<FolderIdentifier> FolderIdentifier::parse(std::string_view text) {
    auto parts = tokens(text, 3);
    if (parts.size() < 3) {
        return std::nullopt;
    }
    return FolderIdentifier{std::string(parts[1]), std::string(parts[2])};
}

std::string FolderIdentifier::text() const {
    return std::string(fileSystemSourcePrefix) + "+" + bookmark + "+" + relativePath;
}

std::optional<PictureIdentifier> PictureIdentifier::parse(std::string_view text) {
    auto parts = tokens(text, 5);
    if (parts.size() < 5) {
        return std::nullopt;
    }
    // A malformed size or time parses as 0 instead of making the identifier invalid.
    return PictureIdentifier{numberOrZero<std::int64_t>(parts[1]), numberOrZero<double>(parts[2]),
                             std::string(parts[3]), std::string(parts[4])};
}

std::string PictureIdentifier::text() const {
    return std::string(fileSystemSourcePrefix) + "+" + std::to_string(size) + "+" + timeToken(modificationTime) +
           "+" + bookmark + "+" + relativePath;
}

std::string PictureIdentifier::timeToken(double seconds) {
    if (!std::isfinite(seconds)) {
        return "0.0";
    }
    char buffer[400]; // the longest fixed form of a double
    // Fixed notation: an exponent would bring a "+" into the identifier.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (error != std::errc()) {
        return "0.0";
    }
    // to_chars without a precision gives the shortest round-tripping fixed form: 1.5 stays "1.5",
    // while 1700000000 becomes "1700000000" and gets ".0".
    std::string token(buffer, end);
    if (token.find('.') == std::string::npos) {
        token += ".0";
    }
    return token;
}

} // namespace zeb
