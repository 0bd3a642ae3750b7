#pragma once

#include "photolibraries/shotwell/ShotwellPhoto.h"
#include "storage/DatabaseConnection.h"

#include <optional>
#include <set>
#include <string>

namespace zeb {

// What one Shotwell database holds: its schema version and which of the columns that later
// versions added are there. Builds the queries that read photos from it.
class ShotwellSchema {
public:
    // Versions past this one may have moved what is read here.
    static constexpr int newestKnownVersion = 30;
    // Photo flags (the column `flags`) as Shotwell writes them; 0x1 and 0x2 are bits it no
    // longer uses.
    static constexpr std::int64_t trashFlag = 0x04;
    static constexpr std::int64_t offlineFlag = 0x08;
    static constexpr std::int64_t flaggedFlag = 0x10;
    // The column `file_format` of a camera raw original.
    static constexpr std::int64_t rawFileFormat = 1;
    static constexpr std::int64_t rejectedRating = -1;

    // None, with the reason in `error`, for an unknown version or a database of another kind.
    static std::optional<ShotwellSchema> read(DatabaseConnection& connection, std::string& error);

    int version() const { return version_; }
    bool hasColumn(const std::string& name) const { return photoColumns_.count(name) > 0; }
    bool hasSavedSearches() const { return hasSavedSearches_; }

    // "SELECT <photo columns> FROM PhotoTable p ..." for `photoOfRow`; the caller adds WHERE.
    std::string photoSelect() const;
    static ShotwellPhoto photoOfRow(const DatabaseStatement& row);
    // The condition of a photo that is in the library: neither in the trash nor offline.
    std::string inLibrary() const;
    // A column of PhotoTable, or `fallback` where this version lacks it.
    std::string column(const std::string& name, const std::string& fallback) const;

private:
    int version_ = 0;
    std::set<std::string> photoColumns_;
    bool hasBackingPhotos_ = false;
    bool hasSavedSearches_ = false;
};

} // namespace zeb
