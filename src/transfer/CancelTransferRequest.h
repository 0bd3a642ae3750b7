#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zeb {

// The URL text of the uploads to cancel.
struct CancelTransferRequest {
    std::string url;
};

inline void from_json(const nlohmann::json& json, CancelTransferRequest& value) {
    json.at("url").get_to(value.url);
}

} // namespace zeb
