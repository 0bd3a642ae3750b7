#pragma once

#include <optional>
#include <string>

namespace zeb {

// Finds where a file system is mounted, by its UUID. The folder source resolves its bookmarks
// of removable volumes the same way; this is the narrow part the photo libraries need.
class VolumeLocator {
public:
    virtual ~VolumeLocator() = default;
    // The mount point of the file system with this UUID (compared without regard to case);
    // none when it is not mounted.
    virtual std::optional<std::string> mountPointForUUID(const std::string& uuid) const;
};

} // namespace zeb
