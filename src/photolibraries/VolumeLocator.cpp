/*
 * Maps a file-system UUID to a mount point in two steps: the udev by-uuid link gives the device
 * node, then the list of Unix mounts is searched for an entry whose device resolves to that node.
 * Both sides go through fs::canonical, so device paths reached through links compare equal.
 */
#include "photolibraries/VolumeLocator.h"

#include <gio/gunixmounts.h>
#include <glib.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace zeb {
namespace {

// The device node of the file system with this UUID, through udev's links.
std::optional<fs::path> deviceOfUUID(const std::string& uuid) {
    std::error_code error;
    // An error opening or walking the directory ends the search with no device. Names are compared
    // case-insensitively in ASCII.
    for (fs::directory_iterator it("/dev/disk/by-uuid", error), end; !error && it != end; it.increment(error)) {
        if (g_ascii_strcasecmp(it->path().filename().c_str(), uuid.c_str()) == 0) {
            auto device = fs::canonical(it->path(), error);
            return error ? std::nullopt : std::optional<fs::path>(device);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> VolumeLocator::mountPointForUUID(const std::string& uuid) const {
    auto device = deviceOfUUID(uuid);
    if (!device) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    GList* mounts = g_unix_mounts_get(nullptr);
    for (GList* entry = mounts; entry && !found; entry = entry->next) {
        auto* mount = static_cast<GUnixMountEntry*>(entry->data);
        std::error_code error;
        // A mount whose device path cannot be resolved, such as a virtual file system, is skipped
        // through the error code rather than thrown.
        auto mounted = fs::canonical(g_unix_mount_get_device_path(mount), error);
        if (!error && mounted == *device) {
            found = g_unix_mount_get_mount_path(mount);
        }
    }
    // Frees the list and every entry, including those after the match.
    g_list_free_full(mounts, reinterpret_cast<GDestroyNotify>(g_unix_mount_free));
    return found;
}

} // namespace zeb
