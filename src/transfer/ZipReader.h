#pragma once

#include "bridge/Error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zeb {

// Unpacks zip archives. An archive with an entry whose name would leave the target folder (an
// absolute name, a ".." component, a symbolic link) is refused as a whole before anything is
// written.
class ZipReader {
public:
    // Called after each entry with its number (from 1) and the number of entries.
    using EntryProgress = std::function<void(std::size_t entryNumber, std::size_t entryCount)>;

    // No archive unpacks to more than this, whatever room the disk has.
    static constexpr std::uint64_t defaultSizeLimit = 8ull * 1024 * 1024 * 1024;

    // Unpacks every entry into the folder, creating it and replacing files already there.
    // Fails when the unpacked bytes would pass `sizeLimit` or the free space of the folder's
    // file system (less a reserve); a failure removes what was unpacked.
    static Status unzip(const std::string& archivePath, const std::string& folder, const EntryProgress& progress,
                        std::uint64_t sizeLimit = defaultSizeLimit);
    static bool isSafeEntryName(const std::string& name);
};

} // namespace zeb
