/*
 * Reads whole regular files and writes whole files, for callers that must neither hang on special
 * files nor leave a half-written file. read opens through openRegular, checks the size against the
 * caller's limit, then fills a string with readExactly. writeAll and readExactly loop over the
 * system calls until every byte has moved, and writeAtomically hands its work to GLib. Failures
 * are told through errno or an optional message string.
 */
#include "core/files/FileContents.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeb {

int FileContents::openRegular(const std::string& path) {
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    int descriptor = g_open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (descriptor < 0) {
        return -1;
    }
    struct stat info;
    // The failure is chosen before closing, so close cannot overwrite errno: a failed fstat keeps
    // its own code, and a folder, FIFO or device yields EINVAL.
    int failure = fstat(descriptor, &info) != 0 ? errno : (S_ISREG(info.st_mode) ? 0 : EINVAL);
    if (failure != 0) {
        close(descriptor);
        // Put back after close, so the caller sees why the file was refused.
        errno = failure;
        return -1;
    }
    return descriptor;
}

std::optional<std::string> FileContents::read(const std::string& path, std::size_t limit,
                                              std::string* errorMessage) {
    auto fail = [&](const std::string& reason) -> std::optional<std::string> {
        if (errorMessage) {
            *errorMessage = path + ": " + reason;
        }
        return std::nullopt;
    };
    int descriptor = openRegular(path);
    if (descriptor < 0) {
        // EINVAL is read as openRegular's refusal of a file that is not regular.
        return fail(errno == EINVAL ? "not a regular file" : std::strerror(errno));
    }
    struct stat info;
    fstat(descriptor, &info);
    auto size = static_cast<std::size_t>(info.st_size);
    // With the default limit, the largest size_t, no size is refused; with a limit of 1000, a
    // 1001-byte file is.
    if (size > limit) {
        close(descriptor);
        return fail("larger than " + std::to_string(limit) + " bytes");
    }
    std::string contents(size, '\0');
    bool complete = readExactly(descriptor, contents.data(), size);
    // Saved before close, which may change errno.
    int failure = errno;
    close(descriptor);
    if (!complete) {
        return fail(std::strerror(failure));
    }
    return contents;
}

bool FileContents::writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
        if (count < 0 && errno != EINTR) {
            return false;
        }
        // An interrupted write, a count of -1 with EINTR, removes nothing, and the loop tries
        // again.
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
        // Zero means the file ended before `size` bytes; a negative count here is a real error.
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
    // The CONSISTENT flag makes GLib write through a temporary file and a rename; the file ends
    // with mode 0600.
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
