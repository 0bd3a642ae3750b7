#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

namespace zeb {

// The answer to a file-map check: what the update would download, and the map's time stamp.
struct FileListResponse {
    std::int64_t size = 0;
    std::int64_t timestamp = 0;
};

inline void to_json(nlohmann::json& json, const FileListResponse& value) {
    json = nlohmann::json{{"size", value.size}, {"timestamp", value.timestamp}};
}

} // namespace zeb
