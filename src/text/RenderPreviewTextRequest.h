#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zeb {

// A text box to render `targetWidth` screen points wide; sizes in millimetres.
struct RenderPreviewTextRequest {
    std::string html;
    double width = 0;
    double height = 0;
    double targetWidth = 0;
    bool forceCenter = false;
};

inline void from_json(const nlohmann::json& json, RenderPreviewTextRequest& value) {
    json.at("html").get_to(value.html);
    json.at("width").get_to(value.width);
    json.at("height").get_to(value.height);
    json.at("targetWidth").get_to(value.targetWidth);
    json.at("forceCenter").get_to(value.forceCenter);
}

} // namespace zeb
