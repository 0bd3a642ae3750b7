/*
 * Turns a project failure into JSON with a message and a numeric code, first replacing invalid
 * UTF-8 in the message with GLib.
 */
#include "projects/ProjectError.h"

#include <glib.h>

namespace zeb {

void to_json(nlohmann::json& json, const ProjectError& error) {
    gchar* valid = g_utf8_make_valid(error.message.data(), static_cast<gssize>(error.message.size()));
    json = nlohmann::json{{"message", valid}, {"code", static_cast<int>(error.code)}};
    g_free(valid);
}

std::string encodeError(const ProjectError& error) {
    return nlohmann::json(error).dump();
}

} // namespace zeb
