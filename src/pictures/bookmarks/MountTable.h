#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// One mounted file system as the kernel lists it.
struct MountEntry {
    std::string mountPoint; // where it is mounted
    std::string root;       // the folder of the file system seen at the mount point: "/", a subvolume
    dev_t device = 0;       // the device number its files report
    // What names the file system wherever it is mounted: the UUID of its drive or partition,
    // or for a network or FUSE file system without one, its type and source
    // ("cifs://server/photos", "fuse.sshfs:me@host:/photos"). None for file systems in memory.
    std::optional<std::string> uuid;
};

// The mounts of the system. Bookmarks find their folders through it, so a removable drive
// is found wherever it is mounted now. Tests give a table of their own.
class MountTable {
public:
    virtual ~MountTable() = default;
    virtual std::vector<MountEntry> mounts() const = 0;
    // A number that changes whenever something is mounted or unmounted.
    virtual std::uint64_t generation() const = 0;

    // The table of this process (its mount information through libmount, UUIDs of drives from
    // /dev/disk/by-uuid).
    static std::shared_ptr<MountTable> system();
    // The mount carrying `realPath` on `device`: the longest mount point that holds the path.
    std::optional<MountEntry> mountOf(const std::string& realPath, dev_t device) const;
    // Whether `path` is `folder` or lies inside it, compared by whole components.
    static bool isWithin(const std::string& path, const std::string& folder);
};

} // namespace zeb
