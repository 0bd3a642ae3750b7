#include "core/FileContents.h"

#include <glib.h>

namespace zeb {

std::optional<std::string> FileContents::read(const std::string& path) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) {
        return std::nullopt;
    }
    std::string result(contents, length);
    g_free(contents);
    return result;
}

bool FileContents::writeAtomically(const std::string& path, const std::string& contents,
                                   std::string* errorMessage) {
    GError* error = nullptr;
    bool written = g_file_set_contents_full(path.c_str(), contents.data(),
                                            static_cast<gssize>(contents.size()),
                                            G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error);
    if (!written) {
        if (errorMessage) {
            *errorMessage = error->message;
        }
        g_error_free(error);
    }
    return written;
}

} // namespace zeb
