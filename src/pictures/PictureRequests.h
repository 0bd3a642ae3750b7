/*
 * Reads the picture web object's request parameters from JSON and writes its extended rendition
 * answer back. Required keys are read with at, so a missing key or a value of the wrong type
 * throws from the decoder.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// The parameter and answer records of the picture web object.

struct LoadImageRequest {
    std::string imageID;
    // Must be present in the JSON even though it defaults to false here.
    bool keepPng = false;
    // The requested size; it stays empty when none was given.
    std::optional<double> size;
};

struct ImportImageRequest {
    std::string url;
    // Header names mapped to their values; every value must be a JSON string.
    std::map<std::string, std::string> headerFields;
    std::string context;
};

struct RetainImageRequest {
    std::string imageID;
    std::string context;
};

struct RetainMultipleImageRequest {
    std::vector<std::string> imageIDs;
    std::string context;
};

struct ScaledImageWithExtendedData {
    std::string url;
    std::string checksum;
    double resizedWidth = 0;
    double resizedHeight = 0;
    std::int64_t uploadSize = 0;
};

inline void from_json(const nlohmann::json& json, LoadImageRequest& request) {
    json.at("imageID").get_to(request.imageID);
    json.at("keepPng").get_to(request.keepPng);
    // A missing size and an explicit null both leave size empty.
    if (auto size = json.find("size"); size != json.end() && !size->is_null()) {
        request.size = size->get<double>();
    }
}

inline void from_json(const nlohmann::json& json, ImportImageRequest& request) {
    json.at("url").get_to(request.url);
    json.at("headerFields").get_to(request.headerFields);
    json.at("context").get_to(request.context);
}

inline void from_json(const nlohmann::json& json, RetainImageRequest& request) {
    json.at("imageID").get_to(request.imageID);
    json.at("context").get_to(request.context);
}

inline void from_json(const nlohmann::json& json, RetainMultipleImageRequest& request) {
    json.at("imageIDs").get_to(request.imageIDs);
    json.at("context").get_to(request.context);
}

inline void to_json(nlohmann::json& json, const ScaledImageWithExtendedData& data) {
    // nlohmann::json keeps its keys sorted, so the answer lists them alphabetically rather than in
    // the order written here.
    json = nlohmann::json{{"url", data.url},
                          {"checksum", data.checksum},
                          {"resizedWidth", data.resizedWidth},
                          {"resizedHeight", data.resizedHeight},
                          {"uploadSize", data.uploadSize}};
}

} // namespace zeb
