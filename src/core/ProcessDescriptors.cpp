/*
 * Adjusts the process's descriptors with POSIX calls: raiseLimit lifts the soft open-file limit to
 * the hard one, and closeAllOnExec walks /proc/self/fd setting close-on-exec.
 */
#include "core/ProcessDescriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <cstdlib>

namespace zeb {

void ProcessDescriptors::raiseLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void ProcessDescriptors::closeAllOnExec() {
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) {
        return;
    }
    int own = dirfd(folder);
    while (dirent* entry = readdir(folder)) {
        char* end = nullptr;
        long descriptor = std::strtol(entry->d_name, &end, 10);
        // Skips names that are not plain numbers, such as "." and "..", as well as the three
        // standard descriptors and the descriptor of the directory being listed.
        if (*end != '\0' || end == entry->d_name || descriptor <= 2 || descriptor == own) {
            continue;
        }
        int flags = fcntl(static_cast<int>(descriptor), F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) {
            fcntl(static_cast<int>(descriptor), F_SETFD, flags | FD_CLOEXEC);
        }
    }
    closedir(folder);
}

} // namespace zeb
