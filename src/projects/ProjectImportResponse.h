#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace zeb {

// What an import hands the page. The pictures are already in their JSON form, made on the
// importing thread, which may read their files.
struct ProjectImportResponse {
    std::string title;
    std::string projectJson;
    std::string metaJson;
    nlohmann::ordered_json pictureItems = nlohmann::ordered_json::array();
    std::map<std::string, std::string> pictureIdMap;
    std::string projectType;
};

// Throws nlohmann::json::exception for text that is not UTF-8.
std::string encodeValue(const ProjectImportResponse& response);

} // namespace zeb
