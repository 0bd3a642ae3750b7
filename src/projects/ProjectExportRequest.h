#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zeb {

// The page's request to export the open project; every key is required.
struct ProjectExportRequest {
    std::string projectJson;
    std::string metaJson;
    std::vector<std::string> pictureIds;
    std::string title;
};

inline void from_json(const nlohmann::json& json, ProjectExportRequest& request) {
    json.at("projectJson").get_to(request.projectJson);
    json.at("metaJson").get_to(request.metaJson);
    json.at("pictureIds").get_to(request.pictureIds);
    json.at("title").get_to(request.title);
}

} // namespace zeb
