#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zeb {

// A remote file (or zip archive) to download into a storage path.
struct DownloadFileRequest {
    std::string url;
    std::string path;
    bool isProtected = false;
};

inline void from_json(const nlohmann::json& json, DownloadFileRequest& value) {
    json.at("url").get_to(value.url);
    json.at("path").get_to(value.path);
    json.at("protected").get_to(value.isProtected);
}

} // namespace zeb
