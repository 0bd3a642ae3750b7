#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zeb {

// The name the editor shows for a font.
struct FontDisplayName {
    std::string c;

    bool operator==(const FontDisplayName&) const = default;
    auto operator<=>(const FontDisplayName&) const = default;
};

inline void to_json(nlohmann::json& json, const FontDisplayName& value) {
    json = nlohmann::json{{"c", value.c}};
}

} // namespace zeb
