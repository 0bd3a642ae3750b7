#pragma once

#include "pictures/bookmarks/MountTable.h"

#include <functional>
#include <mutex>

struct libmnt_monitor;

namespace zeb {

// The mounts of this process, read anew after every change of the mount table.
class SystemMountTable : public MountTable {
public:
    // The UUID of the drive or partition at a device path; none when it has none.
    using DriveUUIDs = std::function<std::optional<std::string>(const std::string& devicePath)>;

    SystemMountTable();
    ~SystemMountTable() override;
    std::vector<MountEntry> mounts() const override;
    std::uint64_t generation() const override;

    // The entries of mount information text (the format of /proc/self/mountinfo).
    static std::vector<MountEntry> parse(const std::string& mountInfo, const DriveUUIDs& driveUUIDs);

private:
    mutable std::mutex mutex_;
    libmnt_monitor* monitor_ = nullptr;
    mutable std::uint64_t generation_ = 0;
    mutable std::optional<std::pair<std::uint64_t, std::vector<MountEntry>>> read_;
};

} // namespace zeb
