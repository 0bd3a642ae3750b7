#pragma once

#include "bridge/Error.h"
#include "transfer/UnpackBudget.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct zip zip_t;

namespace zeb {

// Reads zip archives. An archive with an entry whose name would leave the target folder (an
// absolute name, a ".." component, a symbolic link) is refused as a whole before anything is
// written.
class ZipReader {
public:
    // Called after each entry with its number (from 1) and the number of entries.
    using EntryProgress = std::function<void(std::size_t entryNumber, std::size_t entryCount)>;

    struct Entry {
        std::string name;
        // As the archive claims it; unpacking counts the real bytes.
        std::uint64_t size = 0;
        // The entry's stored bytes, which bound what it may expand to.
        std::uint64_t compressedSize = 0;
        bool isFolder() const { return name.ends_with('/'); }
    };

    // No archive unpacks to more than this, whatever room the disk has.
    static constexpr std::uint64_t defaultSizeLimit = 8ull * 1024 * 1024 * 1024;
    // Deflate gives real files (text, pictures, fonts, JSON) well below 100 times their stored
    // size; only runs of the same byte reach its limit of about 1032. An entry that has
    // unpacked more than `bombFloor` bytes and more than `maximumExpansion` times its stored
    // size is refused as a zip bomb.
    static constexpr std::uint64_t maximumExpansion = 100;
    static constexpr std::uint64_t bombFloor = 1024 * 1024;

    // Opens an archive for reading entry by entry; fails for an unreadable archive and for one
    // with an unsafe entry.
    static Result<std::unique_ptr<ZipReader>> open(const std::string& archivePath);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // In archive order.
    const std::vector<Entry>& entries() const { return entries_; }
    // The entry of that name, or none.
    const Entry* entry(const std::string& name) const;
    // The entry's bytes; a failure for a missing entry or one larger than `sizeLimit`.
    Result<std::string> read(const std::string& name, std::uint64_t sizeLimit) const;
    // Writes the entry to a new file at `target` (never through a link, never over an existing
    // file), taking its bytes from the budget; a failure leaves no file there.
    Status extract(const Entry& entry, const std::string& target, UnpackBudget& budget) const;

    // Unpacks every entry into the folder, creating it and replacing files already there.
    // Fails when the unpacked bytes would pass `sizeLimit` or what the folder's file system
    // gives one unpacking (see UnpackBudget), or when an entry expands beyond
    // `maximumExpansion`; a failure removes what was unpacked.
    static Status unzip(const std::string& archivePath, const std::string& folder, const EntryProgress& progress,
                        std::uint64_t sizeLimit = defaultSizeLimit);
    static bool isSafeEntryName(const std::string& name);

private:
    ZipReader(zip_t* archive, std::string archivePath);
    Status readEntries();
    Status copyTo(std::size_t index, int descriptor, const std::string& target, UnpackBudget& budget) const;
    Status unzipInto(const std::string& folder, const EntryProgress& progress, UnpackBudget& budget) const;
    void removeUnpacked(const std::string& folder) const;

    zip_t* archive_;
    std::string archivePath_;
    std::vector<Entry> entries_;
};

} // namespace zeb
