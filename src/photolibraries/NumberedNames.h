#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zeb {

// The "<prefix><number>" names the photo-manager sources give their groups ("tag:12"): each
// kind has its prefix, and the number is decimal digits only, so a name reads back as exactly
// the group it was made from.
template <typename Kind, std::size_t Count>
class NumberedNames {
public:
    constexpr explicit NumberedNames(std::array<std::pair<Kind, std::string_view>, Count> prefixes)
        : prefixes_(prefixes) {}

    std::optional<std::pair<Kind, std::int64_t>> parse(std::string_view text) const {
        for (const auto& [kind, prefix] : prefixes_) {
            if (text.substr(0, prefix.size()) != prefix) {
                continue;
            }
            auto digits = text.substr(prefix.size());
            std::int64_t id = 0;
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
            if (digits.empty() || digits.front() == '-' || error != std::errc() ||
                end != digits.data() + digits.size()) {
                return std::nullopt;
            }
            return std::pair(kind, id);
        }
        return std::nullopt;
    }

    std::optional<std::string> text(Kind kind, std::int64_t id) const {
        for (const auto& [known, prefix] : prefixes_) {
            if (known == kind) {
                return std::string(prefix) + std::to_string(id);
            }
        }
        return std::nullopt;
    }

private:
    std::array<std::pair<Kind, std::string_view>, Count> prefixes_;
};

} // namespace zeb
