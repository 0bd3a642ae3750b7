#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zeb {

// What the open panel allows: file extensions or type names, and whether several files.
struct FileSelectionRequest {
    std::vector<std::string> types;
    bool multiple = false;
};

inline void from_json(const nlohmann::json& json, FileSelectionRequest& value) {
    json.at("types").get_to(value.types);
    json.at("multiple").get_to(value.multiple);
}

} // namespace zeb
