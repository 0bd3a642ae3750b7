/*
 * Reads file attributes by path with std::filesystem and statx, without opening the file, and
 * turns statx timestamps into seconds with a nanosecond fraction.
 */
#include "core/files/FileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace zeb {
namespace {

double seconds(const struct statx_timestamp& time) {
    // For example, 5 seconds and 250000000 nanoseconds give 5.25.
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

} // namespace

std::int64_t FileAttributes::sizeOfFile(const std::string& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (error) {
        std::printf("FileAttribute error: %s\n", error.message().c_str());
        return 0;
    }
    return static_cast<std::int64_t>(size);
}

std::optional<double> FileAttributes::modificationTime(const std::string& path) {
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME, &info) != 0 || !(info.stx_mask & STATX_MTIME)) {
        return std::nullopt;
    }
    return seconds(info.stx_mtime);
}

std::optional<double> FileAttributes::creationOrModificationTime(const std::string& path) {
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) {
        return std::nullopt;
    }
    // statx fills only the fields the file system supports and reports them in stx_mask, so the
    // birth time is used only when its bit comes back set.
    if (info.stx_mask & STATX_BTIME) {
        return seconds(info.stx_btime);
    }
    if (info.stx_mask & STATX_MTIME) {
        return seconds(info.stx_mtime);
    }
    return std::nullopt;
}

} // namespace zeb
