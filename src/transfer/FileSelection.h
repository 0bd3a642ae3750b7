#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace zeb {

// One file the user chose in the open panel.
struct FileSelection {
    std::string path;
    std::string name;
    std::int64_t size = 0;
    std::string type;
    std::int64_t lastModified = 0; // milliseconds since 1970

    // 0 for a size or date that cannot be read.
    static FileSelection forFile(const std::string& path);
};

inline void to_json(nlohmann::json& json, const FileSelection& value) {
    json = nlohmann::json{{"path", value.path},
                          {"name", value.name},
                          {"size", value.size},
                          {"type", value.type},
                          {"lastModified", value.lastModified}};
}

} // namespace zeb
