#pragma once

#include "pictures/bookmarks/MountTable.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace zeb {

// What a bookmark file knows of a folder: its real path (bytes as the file system has them,
// also when they are not UTF-8), its device and inode, and the file system it lies on, by
// UUID with the path inside that file system, or by its mount point when it has no UUID.
struct FolderBookmark {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<std::string> fileSystemUUID;
    std::string mountPoint; // empty when the mount table did not know the file system
    std::string pathInFileSystem;

    // The bookmark of an existing folder; none when it cannot be examined.
    static std::optional<FolderBookmark> of(const std::string& folder, const MountTable& mounts);
    // The folder now: through whichever mount carries the file system; a folder moved inside
    // its file system is found by its inode near where it was. None when the file system is
    // not mounted or the folder is gone.
    std::optional<std::string> resolve(const MountTable& mounts) const;

    std::string serialized() const;
    static std::optional<FolderBookmark> parse(const std::string& bytes);

    // Two locations are the same folder when they are the same inode on the same device.
    static bool sameFile(const std::string& first, const std::string& second);

private:
    std::optional<std::string> resolveOn(const std::string& candidate, dev_t device) const;
};

} // namespace zeb
