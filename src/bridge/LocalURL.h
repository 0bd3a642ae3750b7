#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zeb {

// The address of a local file handed to the page. Answers encode a file URL as its address
// on the local server's local-file route.
struct LocalURL {
    std::string url;

    static LocalURL forFile(const std::string& absolutePath);
    bool isFileURL() const;
};

void to_json(nlohmann::json& json, const LocalURL& value);
void from_json(const nlohmann::json& json, LocalURL& value);

} // namespace zeb
