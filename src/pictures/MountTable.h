#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// One mounted file system as the kernel lists it.
struct MountEntry {
    std::string mountPoint;          // where it is mounted
    std::string root;                // the folder of the file system seen at the mount point ("/" mostly)
    dev_t device = 0;                // the device number its files report
    std::optional<std::string> uuid; // the file system's UUID, when it has one
};

// The mounts of the system. Bookmarks find their folders through it, so a removable drive
// is found wherever it is mounted now. Tests give a table of their own.
class MountTable {
public:
    virtual ~MountTable() = default;
    virtual std::vector<MountEntry> mounts() const = 0;

    // The table of this process (/proc/self/mountinfo, UUIDs from /dev/disk/by-uuid).
    static std::shared_ptr<MountTable> system();
    // The mount carrying `realPath` on `device`: the longest mount point that holds the path.
    std::optional<MountEntry> mountOf(const std::string& realPath, dev_t device) const;
    // Whether `path` is `folder` or lies inside it, compared by whole components.
    static bool isWithin(const std::string& path, const std::string& folder);
};

} // namespace zeb
