#include "transfer/UnpackBudget.h"

#include <sys/statvfs.h>

#include <algorithm>

namespace zeb {
namespace {

// Left free on the target's file system, for everything else the program and the desktop write.
constexpr std::uint64_t kKeptFreeBytes = 64ull * 1024 * 1024;

} // namespace

UnpackBudget::UnpackBudget(const std::string& folder, std::uint64_t limit) : left_(limit) {
    struct statvfs info;
    if (statvfs(folder.c_str(), &info) == 0) {
        std::uint64_t available = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
        std::uint64_t total = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
        left_ = std::min({left_, available > kKeptFreeBytes ? available - kKeptFreeBytes : 0, total / 4});
    }
}

bool UnpackBudget::take(std::uint64_t bytes) {
    if (bytes > left_) {
        return false;
    }
    left_ -= bytes;
    return true;
}

} // namespace zeb
