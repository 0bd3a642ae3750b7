#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zeb {

// A text box to render at a print resolution; sizes in millimetres.
struct RenderTextRequest {
    std::string html;
    double width = 0;
    double height = 0;
    double dpi = 0;
    bool forceCenter = false;
};

inline void from_json(const nlohmann::json& json, RenderTextRequest& value) {
    json.at("html").get_to(value.html);
    json.at("width").get_to(value.width);
    json.at("height").get_to(value.height);
    json.at("dpi").get_to(value.dpi);
    json.at("forceCenter").get_to(value.forceCenter);
}

} // namespace zeb
