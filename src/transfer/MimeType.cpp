/*
 * Guesses a content type from the file name alone, passing no file data to GIO, then converts it
 * to a MIME type and frees both GLib strings.
 */
#include "transfer/MimeType.h"

#include <gio/gio.h>

#include <filesystem>

namespace zeb {

std::string MimeType::forFileName(const std::string& fileName) {
    const std::string unknown = "application/octet-stream";
    // extension() includes the dot, so "a.b" gives ".b" (size 2), while "a." gives "." and "a"
    // gives "", both unknown.
    if (std::filesystem::path(fileName).extension().string().size() < 2) {
        return unknown;
    }
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(fileName.c_str(), nullptr, 0, &uncertain);
    gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    std::string result = mime ? mime : unknown;
    g_free(mime);
    g_free(type);
    return result;
}

} // namespace zeb
