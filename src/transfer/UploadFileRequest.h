#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace zeb {

// A local file (an absolute path or its local-file route address) to upload to a URL.
struct UploadFileRequest {
    std::string url;
    std::string path;
    std::map<std::string, std::string> parameters;
};

inline void from_json(const nlohmann::json& json, UploadFileRequest& value) {
    json.at("url").get_to(value.url);
    json.at("path").get_to(value.path);
    json.at("parameters").get_to(value.parameters);
}

} // namespace zeb
