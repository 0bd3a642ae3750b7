/*
 * Finds a header by lower-casing the requested name to match the map's keys, so "Content-Type"
 * finds "content-type", and returns the header's first value.
 */
#include "server/HttpRequest.h"

#include <glib.h>

namespace zeb {

std::optional<std::string> HttpRequest::header(const std::string& name) const {
    gchar* lower = g_ascii_strdown(name.c_str(), -1);
    auto found = headers.find(lower);
    g_free(lower);
    if (found == headers.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second.front();
}

} // namespace zeb
