/*
 * Creates file URLs from absolute paths with GLib and converts LocalURL to and from a JSON object
 * with a single "url" key.
 */
#include "bridge/LocalURL.h"

#include <glib.h>

namespace zeb {

LocalURL LocalURL::forFile(const std::string& absolutePath) {
    // GLib refuses relative paths and returns NULL. That gives an empty url, which isFileURL then
    // rejects.
    gchar* uri = g_filename_to_uri(absolutePath.c_str(), nullptr, nullptr);
    LocalURL result{uri ? uri : ""};
    g_free(uri);
    return result;
}

bool LocalURL::isFileURL() const {
    // rfind starting at position 0 only tests the prefix.
    return url.rfind("file:///", 0) == 0;
}

void to_json(nlohmann::json& json, const LocalURL& value) {
    json = nlohmann::json{{"url", value.url}};
}

void from_json(const nlohmann::json& json, LocalURL& value) {
    json.at("url").get_to(value.url);
}

} // namespace zeb
