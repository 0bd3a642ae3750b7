#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zeb {

// The page's request to export a Kelvo project of the load/save folder; every key is required.
struct KelvoProjectExportRequest {
    std::string title;
    std::string projectId;
};

inline void from_json(const nlohmann::json& json, KelvoProjectExportRequest& request) {
    json.at("title").get_to(request.title);
    json.at("projectId").get_to(request.projectId);
}

} // namespace zeb
