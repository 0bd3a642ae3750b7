#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zeb {

// Text to store at a storage path, in the protected or the unprotected layer.
struct WriteTextRequest {
    std::string text;
    std::string path;
    bool isProtected = false;
};

inline void from_json(const nlohmann::json& json, WriteTextRequest& value) {
    json.at("text").get_to(value.text);
    json.at("path").get_to(value.path);
    json.at("protected").get_to(value.isProtected);
}

} // namespace zeb
