#include "transfer/ResponseValidation.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>

namespace zeb {
namespace {

// "type/subtype" in lower case, without parameters or blanks.
std::string mediaType(const std::string& text) {
    gchar* type = g_strdup(text.substr(0, text.find(';')).c_str());
    gchar* lower = g_ascii_strdown(g_strstrip(type), -1);
    std::string result(lower);
    g_free(lower);
    g_free(type);
    return result;
}

bool matches(const std::string& range, const std::string& type) {
    if (range == "*/*" || range == type) {
        return true;
    }
    return range.ends_with("/*") && type.starts_with(range.substr(0, range.size() - 1));
}

// How closely a matching range names the type: "*/*" 0, "image/*" 1, "image/png" 2; -1 when
// no range of the list matches.
int closestMatch(GSList* ranges, const std::string& type) {
    int closest = -1;
    for (GSList* item = ranges; item; item = item->next) {
        auto range = mediaType(static_cast<const char*>(item->data));
        if (matches(range, type)) {
            closest = std::max(closest, range == "*/*" ? 0 : range.ends_with("/*") ? 1 : 2);
        }
    }
    return closest;
}

} // namespace

bool ResponseValidation::isAcceptable(int status, const std::string& acceptHeader, const std::string& contentType) {
    return status >= 200 && status <= 299 && acceptsContentType(acceptHeader, contentType);
}

bool ResponseValidation::acceptsContentType(const std::string& acceptHeader, const std::string& contentType) {
    if (acceptHeader.empty()) {
        return true;
    }
    // A response without a content type is taken as arbitrary bytes.
    std::string type = contentType.empty() ? "application/octet-stream" : mediaType(contentType);
    // Ranges with q=0 name what the client refuses; the most specific matching range decides.
    GSList* refused = nullptr;
    GSList* wanted = soup_header_parse_quality_list(acceptHeader.c_str(), &refused);
    int accepting = closestMatch(wanted, type);
    bool accepted = accepting >= 0 && accepting > closestMatch(refused, type);
    soup_header_free_list(wanted);
    soup_header_free_list(refused);
    return accepted;
}

} // namespace zeb
