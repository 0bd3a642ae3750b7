/*
 * Records which port this process listens on by holding an exclusive flock on a per-port lock file
 * in the user's runtime folder. Another copy's claim is tested with a non-blocking shared lock on
 * the same file. hold keeps its descriptor open so the lock lasts until the process ends or the
 * next hold, while heldByAnotherCopy opens and closes its own descriptor.
 */
#include "server/PortClaim.h"

#include "core/Log.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zeb {
namespace {

// The descriptor whose exclusive lock marks the held port; -1 while none is held.
int heldDescriptor = -1;

std::string lockPath(int port) {
    std::string folder = std::string(g_get_user_runtime_dir()) + "/zeb-desktop";
    g_mkdir_with_parents(folder.c_str(), 0700);
    return folder + "/port-" + std::to_string(port) + ".lock";
}

int openLock(int port) {
    return g_open(lockPath(port).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

} // namespace

void PortClaim::hold(int port) {
    // Closing first releases the earlier lock, so holding the same port again releases and retakes
    // it.
    if (heldDescriptor >= 0) {
        close(heldDescriptor);
        heldDescriptor = -1;
    }
    int descriptor = openLock(port);
    // LOCK_NB makes this fail at once, not wait, when another process already holds the port's
    // lock.
    if (descriptor < 0 || flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ZLOG_WARNING("Cannot mark port {} as held by this copy", port);
        if (descriptor >= 0) {
            close(descriptor);
        }
        return;
    }
    heldDescriptor = descriptor;
}

bool PortClaim::heldByAnotherCopy(int port) {
    if (port <= 0) {
        return false;
    }
    int descriptor = openLock(port);
    if (descriptor < 0) {
        return false;
    }
    // A lock taken through another open file, even one of this process, is another holder.
    bool held = flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(descriptor);
    return held;
}

} // namespace zeb
