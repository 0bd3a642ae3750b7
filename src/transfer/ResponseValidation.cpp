#include "transfer/ResponseValidation.h"

#include <glib.h>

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
    gchar** ranges = g_strsplit(acceptHeader.c_str(), ",", -1);
    bool accepted = false;
    for (gchar** range = ranges; *range && !accepted; ++range) {
        accepted = matches(mediaType(*range), type);
    }
    g_strfreev(ranges);
    return accepted;
}

} // namespace zeb
