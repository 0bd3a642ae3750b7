#pragma once

#include <nlohmann/json.hpp>

namespace zeb {

// Upload progress as the page receives it.
struct FileProgressResponse {
    double bytesUploaded = 0;
    double totalBytes = 0;
};

inline void to_json(nlohmann::json& json, const FileProgressResponse& value) {
    json = nlohmann::json{{"bytes_uploaded", value.bytesUploaded}, {"total_bytes", value.totalBytes}};
}

} // namespace zeb
