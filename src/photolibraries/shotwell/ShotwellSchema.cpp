/*
 * Reads which Shotwell schema a database has and turns its photo rows into ShotwellPhoto values.
 * `read` must succeed first: it records the version, the PhotoTable columns and whether the
 * backing-photo and saved-search tables exist. The query builders consult these facts to put
 * fallbacks in place of columns an older version lacks. `photoSelect` and `photoOfRow` share fixed
 * column positions, so a column added to one must be added at the same place in the other.
 */
#include "photolibraries/shotwell/ShotwellSchema.h"

#include "photolibraries/LibraryQueries.h"

#include <glib.h>

namespace zeb {
namespace {

// A missing table yields no rows from table_info and so an empty set, which read reports as a
// missing required column.
std::set<std::string> columnsOf(DatabaseConnection& connection, const std::string& table) {
    std::set<std::string> columns;
    auto statement = connection.prepare("PRAGMA table_info(" + table + ")");
    int name = statement.columnIndex("name");
    while (statement.nextRow()) {
        columns.insert(statement.text(name));
    }
    return columns;
}

// Errors are dropped; a missing or non-integer key reads as 0.
std::int64_t integerOf(GKeyFile* file, const char* group, const char* key) {
    return g_key_file_get_int64(file, group, key, nullptr);
}

// Shotwell keeps a crop as the box [left, right] x [top, bottom] of the stored pixels in the
// key file text of the column `transformations`: right and bottom are the last pixels kept.
std::optional<PixelRect> cropOf(const std::string& transformations) {
    if (transformations.empty()) {
        return std::nullopt;
    }
    GKeyFile* file = g_key_file_new();
    std::optional<PixelRect> crop;
    if (g_key_file_load_from_data(file, transformations.data(), transformations.size(), G_KEY_FILE_NONE, nullptr) &&
        g_key_file_has_group(file, "crop")) {
        auto left = integerOf(file, "crop", "left");
        auto top = integerOf(file, "crop", "top");
        auto right = integerOf(file, "crop", "right");
        auto bottom = integerOf(file, "crop", "bottom");
        // Pixel positions of a picture: anything else (or a box turned inside out) is no crop,
        // and no sum below can overflow.
        constexpr std::int64_t largest = std::int64_t(1) << 31;
        // Right and bottom are inclusive, so left 10 and right 109 give a width of 100.
        if (left >= 0 && top >= 0 && left <= right && top <= bottom && right < largest && bottom < largest) {
            crop = PixelRect{left, top, right - left + 1, bottom - top + 1};
        }
    }
    // The key file is freed on every path, whether or not it parsed or held a crop group.
    g_key_file_free(file);
    return crop;
}

std::optional<std::string> textOrNone(const DatabaseStatement& row, int column) {
    auto text = row.text(column);
    // An empty text gives none rather than an empty path.
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

} // namespace

std::optional<ShotwellSchema> ShotwellSchema::read(DatabaseConnection& connection, std::string& error) {
    ShotwellSchema schema;
    // The highest recorded version is used; a missing or empty VersionTable fails here, with the
    // statement's error where there is one.
    auto version = connection.prepare("SELECT schema_version FROM VersionTable ORDER BY schema_version DESC LIMIT 1");
    if (!version.nextRow()) {
        error = "no Shotwell version: " + version.error().value_or("empty VersionTable");
        return std::nullopt;
    }
    schema.version_ = static_cast<int>(version.integer(0));
    if (schema.version_ < 1 || schema.version_ > newestKnownVersion) {
        error = "unknown Shotwell schema version " + std::to_string(schema.version_);
        return std::nullopt;
    }
    schema.photoColumns_ = columnsOf(connection, "PhotoTable");
    // photoSelect reads these columns without fallback, so a database lacking any of them is
    // refused.
    for (const char* required : {"id", "filename", "width", "height", "exposure_time", "orientation", "event_id"}) {
        if (!schema.hasColumn(required)) {
            error = std::string("PhotoTable has no column ") + required;
            return std::nullopt;
        }
    }
    schema.hasBackingPhotos_ = libraryqueries::hasTable(connection, "BackingPhotoTable");
    schema.hasSavedSearches_ = libraryqueries::hasTable(connection, "SavedSearchDBTable");
    return schema;
}

std::string ShotwellSchema::column(const std::string& name, const std::string& fallback) const {
    return hasColumn(name) ? "p." + name : fallback;
}

std::string ShotwellSchema::photoSelect() const {
    // Edited and developed paths are joined only when the backing table and every column the join
    // needs exist; otherwise NULL, and 0 for the edited time, fill the same positions.
    bool edits = hasBackingPhotos_ && hasColumn("editable_id");
    bool developments = hasBackingPhotos_ && hasColumn("developer") && hasColumn("develop_shotwell_id") &&
                        hasColumn("develop_camera_id") && hasColumn("develop_embedded_id");
    // Positions 0 to 13 here are the indices photoOfRow reads; the fallbacks keep every position
    // present in each version.
    std::string select = "SELECT p.id, p.filename, p.width, p.height, p.exposure_time, p.orientation, " +
                         column("timestamp", "0") + ", " + column("time_reimported", "0") + ", " +
                         column("title", "''") + ", " + column("transformations", "''") + ", " + column("file_format", "0") + ", " +
                         (edits ? "e.filepath, e.timestamp, " : "NULL, 0, ") + (developments ? "d.filepath" : "NULL") +
                         " FROM PhotoTable p";
    if (edits) {
        select += " LEFT JOIN BackingPhotoTable e ON e.id = p.editable_id";
    }
    if (developments) {
        // Picks the backing photo named by `developer`; any other value makes the CASE NULL, so no
        // row joins and the developed path stays NULL.
        select += " LEFT JOIN BackingPhotoTable d ON d.id = CASE p.developer WHEN 'SHOTWELL' THEN "
                  "p.develop_shotwell_id WHEN 'CAMERA' THEN p.develop_camera_id WHEN 'EMBEDDED' THEN "
                  "p.develop_embedded_id END";
    }
    return select;
}

ShotwellPhoto ShotwellSchema::photoOfRow(const DatabaseStatement& row) {
    ShotwellPhoto photo;
    photo.id = row.integer(0);
    photo.originalPath = row.text(1);
    photo.width = row.integer(2);
    photo.height = row.integer(3);
    photo.exposureTime = row.integer(4);
    auto orientation = row.integer(5);
    // Orientation values outside the EXIF range 1 to 8 are read as 1, upright.
    photo.edit.orientation = orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 1;
    photo.fileTime = row.integer(6);
    photo.reimportTime = row.integer(7);
    photo.title = row.text(8);
    photo.edit.crop = cropOf(row.text(9));
    // The fallback 0 makes every photo non-raw on versions without file_format.
    photo.rawOriginal = row.integer(10) == rawFileFormat;
    photo.editedPath = textOrNone(row, 11);
    photo.editedTime = row.integer(12);
    photo.developedPath = textOrNone(row, 13);
    return photo;
}

std::string ShotwellSchema::inLibrary() const {
    if (!hasColumn("flags")) {
        return "1";
    }
    // Both the trash and offline bits must be clear; without a flags column the condition "1"
    // keeps every photo.
    return "(p.flags & " + std::to_string(trashFlag | offlineFlag) + ") = 0";
}

} // namespace zeb
