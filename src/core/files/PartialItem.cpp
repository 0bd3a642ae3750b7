/*
 * Writes files under hidden names beside their destination and renames them into place once they
 * are complete. It also sweeps away such names left by runs that stopped early. siblingOf builds
 * each name from the prefix and a fresh UUID; writeFile and FolderReplacement both use it.
 */
#include "core/files/PartialItem.h"

#include "core/files/FileContents.h"
#include "core/files/Hashing.h"
#include "core/Log.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace zeb {
namespace fs = std::filesystem;

bool PartialItem::isPartialName(const std::string& fileName) {
    return fileName.starts_with(prefix);
}

std::string PartialItem::siblingOf(const std::string& destination) {
    return (fs::path(destination).parent_path() / (prefix + newUUID())).string();
}

bool PartialItem::writeFile(const std::string& path, const std::string& contents, std::string* errorMessage) {
    auto partial = siblingOf(path);
    // O_EXCL refuses an existing name, so the partial file is always a new one.
    int descriptor = g_open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // fsync runs before the rename, so the data reaches the disk before the file appears under its
    // name.
    bool written = descriptor >= 0 && FileContents::writeAll(descriptor, contents) && fsync(descriptor) == 0;
    int failure = errno;
    // A failing close counts only when nothing failed before it, so the first error is the one
    // reported.
    if (descriptor >= 0 && close(descriptor) != 0 && written) {
        written = false;
        failure = errno;
    }
    if (written && g_rename(partial.c_str(), path.c_str()) != 0) {
        written = false;
        failure = errno;
    }
    if (!written) {
        g_unlink(partial.c_str());
        if (errorMessage) {
            *errorMessage = path + ": " + std::strerror(failure);
        }
    }
    return written;
}

void PartialItem::removeLeftovers(const std::string& folder) {
    std::vector<fs::path> leftovers;
    std::error_code error;
    // Paths are collected first and removed afterwards, because removing entries during the walk
    // would break the iterator. A partial folder is not entered.
    for (fs::recursive_directory_iterator walk(folder, error), end; !error && walk != end; walk.increment(error)) {
        if (isPartialName(walk->path().filename().string())) {
            leftovers.push_back(walk->path());
            walk.disable_recursion_pending();
        }
    }
    for (const auto& leftover : leftovers) {
        ZLOG_INFO("Removing {}, left by an interrupted write", leftover.string());
        fs::remove_all(leftover, error);
    }
}

} // namespace zeb
