#pragma once

#include "pictures/MountTable.h"

namespace zeb {

// The mounts of this process, read anew on every call.
class SystemMountTable : public MountTable {
public:
    std::vector<MountEntry> mounts() const override;

    // One line of /proc/self/mountinfo; none when it is malformed.
    static std::optional<MountEntry> parseMountInfoLine(const std::string& line);
};

} // namespace zeb
