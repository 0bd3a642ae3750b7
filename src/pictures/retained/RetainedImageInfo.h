#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zeb {

// Whether a context holds the picture of an identifier.
struct RetainedImageInfo {
    std::string id;
    bool exists = false;
};

inline void to_json(nlohmann::json& json, const RetainedImageInfo& info) {
    json = nlohmann::json{{"id", info.id}, {"exists", info.exists}};
}

} // namespace zeb
