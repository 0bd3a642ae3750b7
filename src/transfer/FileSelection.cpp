/*
 * Describes a chosen file: its name comes from the last path component, its MIME type from that
 * name, and its size and modification time from stat, which stay 0 when stat fails.
 */
#include "transfer/FileSelection.h"

#include "transfer/MimeType.h"

#include <sys/stat.h>

#include <filesystem>

namespace zeb {

FileSelection FileSelection::forFile(const std::string& path) {
    FileSelection selection;
    selection.path = path;
    selection.name = std::filesystem::path(path).filename().string();
    selection.type = MimeType::forFileName(selection.name);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        selection.size = static_cast<std::int64_t>(info.st_size);
        // Seconds and nanoseconds become milliseconds, e.g. 5 s and 250,000,000 ns give 5250.
        selection.lastModified =
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
    }
    return selection;
}

} // namespace zeb
