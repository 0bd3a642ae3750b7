/*
 * Supplies the process-wide system mount table and finds which mount carries a path, matching
 * mount points by whole path components.
 */
#include "pictures/bookmarks/MountTable.h"

#include "pictures/bookmarks/SystemMountTable.h"

namespace zeb {

std::shared_ptr<MountTable> MountTable::system() {
    static auto table = std::make_shared<SystemMountTable>();
    return table;
}

bool MountTable::isWithin(const std::string& path, const std::string& folder) {
    // For "/", the general test below would require "/x" to have '/' at index 1 and would fail.
    if (folder == "/") {
        return !path.empty() && path[0] == '/';
    }
    // With folder "/mnt/a", the paths "/mnt/a" and "/mnt/a/b" match but "/mnt/ab" does not.
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::optional<MountEntry> MountTable::mountOf(const std::string& realPath, dev_t device) const {
    std::optional<MountEntry> best;
    for (auto& entry : mounts()) {
        if (entry.device != device || !isWithin(realPath, entry.mountPoint)) {
            continue;
        }
        // Later lines are mounted over earlier ones at the same point.
        if (!best || entry.mountPoint.size() >= best->mountPoint.size()) {
            best = std::move(entry);
        }
    }
    return best;
}

} // namespace zeb
