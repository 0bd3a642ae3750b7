/*
 * Copies a verified file into a hidden temporary file beside the target, makes it executable,
 * syncs it, and renames it over the target. Each failure unlinks the temporary file and returns
 * the errno text of the step that failed.
 */
#include "updates/AppImageReplacement.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace zeb {

namespace {

bool copyInto(int from, int to) {
    // Copies in 1 MiB blocks until read returns 0. A short write resumes at its offset, a write
    // interrupted by a signal is retried, and any other error fails the copy.
    std::vector<char> block(1 << 20);
    ssize_t count = 0;
    while ((count = ::read(from, block.data(), block.size())) > 0) {
        for (ssize_t written = 0; written < count;) {
            ssize_t step = ::write(to, block.data() + written, static_cast<std::size_t>(count - written));
            if (step < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            written += step;
        }
    }
    return count == 0;
}

} // namespace

std::optional<std::string> AppImageReplacement::replace(const std::string& verifiedFile, const std::string& appImage) {
    auto folder = fs::path(appImage).parent_path();
    // For /apps/Tool.AppImage this is /apps/.Tool.AppImage.XXXXXX, whose last six characters
    // g_mkstemp_full replaces.
    std::string temporary = (folder / ("." + fs::path(appImage).filename().string() + ".XXXXXX")).string();
    int to = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0600);
    if (to < 0) {
        return "cannot write next to " + appImage + ": " + std::strerror(errno);
    }
    int from = ::open(verifiedFile.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = from >= 0 && copyInto(from, to) && ::fchmod(to, 0755) == 0 && ::fsync(to) == 0;
    int failure = errno;
    if (from >= 0) {
        ::close(from);
    }
    ok = ::close(to) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), appImage.c_str()) == 0) {
        return std::nullopt;
    }
    failure = ok ? errno : failure;
    ::unlink(temporary.c_str());
    return "cannot replace " + appImage + ": " + std::strerror(failure);
}

} // namespace zeb
