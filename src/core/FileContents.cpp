/*
 * Wraps GLib and POSIX calls for whole-file transfers. read and writeAtomically go through GLib,
 * while writeAll and readExactly loop over raw descriptor calls until every byte has moved.
 */
#include "core/FileContents.h"

#include <glib.h>

#include <cerrno>

#include <unistd.h>

namespace zeb {

std::optional<std::string> FileContents::read(const std::string& path) {
    gchar* contents = nullptr;
    gsize length = 0;
    // The error detail is dropped, so any failure, including a missing file, comes back as none.
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) {
        return std::nullopt;
    }
    std::string result(contents, length);
    g_free(contents);
    return result;
}

bool FileContents::writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
        // An interrupted write (EINTR) counts as zero bytes and is retried; any other error stops
        // the loop with errno still set.
        if (count < 0 && errno != EINTR) {
            return false;
        }
        bytes.remove_prefix(count > 0 ? static_cast<std::size_t>(count) : 0);
    }
    return true;
}

bool FileContents::readExactly(int descriptor, char* buffer, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        ssize_t count = ::read(descriptor, buffer + done, size - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A zero count means the file ended before size bytes arrived.
        if (count <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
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
