/*
 * Serializes an import response into a JSON string whose keys keep their insertion order, with the
 * picture id map written as an object keyed by archive identifier.
 */
#include "projects/ProjectImportResponse.h"

namespace zeb {

std::string encodeValue(const ProjectImportResponse& response) {
    nlohmann::ordered_json json;
    json["title"] = response.title;
    json["projectJson"] = response.projectJson;
    json["metaJson"] = response.metaJson;
    json["pictureItems"] = response.pictureItems;
    // Set before the loop so the key is present as an empty object even when the map is empty.
    json["pictureIdMap"] = nlohmann::ordered_json::object();
    for (const auto& [archiveId, newId] : response.pictureIdMap) {
        json["pictureIdMap"][archiveId] = newId;
    }
    json["projectType"] = response.projectType;
    return json.dump();
}

} // namespace zeb
