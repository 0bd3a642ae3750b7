// A saved search of a Shotwell database, turned into a condition over its photos. The first
// line is the search's operator; every further line is one criterion, its fields separated by
// tabs: "text", "rating", "flagged", "date", "mediatype" or "modified", then that table's
// columns after search_id and search_type, as Shotwell stores them. A condition that comes out
// must be SQL that runs against the photo table.
#include "photolibraries/shotwell/ShotwellSavedSearch.h"
#include "photolibraries/shotwell/ShotwellSchema.h"
#include "storage/DatabaseConnection.h"
#include "storage/DatabaseStatement.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tables as Shotwell writes them (schema 20 and later).
constexpr const char* schemaScript = R"(
CREATE TABLE VersionTable (id INTEGER PRIMARY KEY, schema_version INTEGER, app_version TEXT, user_data TEXT NULL);
INSERT INTO VersionTable VALUES (1, 20, '0.30.17', NULL);
CREATE TABLE PhotoTable (id INTEGER PRIMARY KEY, filename TEXT UNIQUE NOT NULL, width INTEGER, height INTEGER,
  filesize INTEGER, timestamp INTEGER, exposure_time INTEGER, orientation INTEGER, original_orientation INTEGER,
  import_id INTEGER, event_id INTEGER, transformations TEXT, md5 TEXT, thumbnail_md5 TEXT, exif_md5 TEXT,
  time_created INTEGER, flags INTEGER DEFAULT 0, rating INTEGER DEFAULT 0, file_format INTEGER DEFAULT 0,
  title TEXT, backlinks TEXT, time_reimported INTEGER, editable_id INTEGER DEFAULT -1,
  metadata_dirty INTEGER DEFAULT 0, developer TEXT, develop_shotwell_id INTEGER DEFAULT -1,
  develop_camera_id INTEGER DEFAULT -1, develop_embedded_id INTEGER DEFAULT -1, comment TEXT);
INSERT INTO PhotoTable (id, filename, exposure_time, event_id, flags, rating, title, comment)
  VALUES (1, '/p/a.jpg', 1600000000, 1, 16, 5, 'Beach', 'sun'), (2, '/p/b_%.jpg', 0, 2, 0, -1, NULL, NULL);
CREATE TABLE EventTable (id INTEGER PRIMARY KEY, name TEXT, primary_photo_id INTEGER, time_created INTEGER,
  primary_source_id TEXT, comment TEXT);
INSERT INTO EventTable VALUES (1, 'Summer', 1, 0, NULL, NULL);
CREATE TABLE SavedSearchDBTable (id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, operator TEXT NOT NULL);
CREATE TABLE SavedSearchDBTable_Text (id INTEGER PRIMARY KEY, search_id INTEGER NOT NULL,
  search_type TEXT NOT NULL, context TEXT NOT NULL, text TEXT);
CREATE TABLE SavedSearchDBTable_MediaType (id INTEGER PRIMARY KEY, search_id INTEGER NOT NULL,
  search_type TEXT NOT NULL, context TEXT NOT NULL, type TEXT NOT_NULL);
CREATE TABLE SavedSearchDBTable_Flagged (id INTEGER PRIMARY KEY, search_id INTEGER NOT NULL,
  search_type TEXT NOT NULL, flag_state TEXT NOT NULL);
CREATE TABLE SavedSearchDBTable_Modified (id INTEGER PRIMARY KEY, search_id INTEGER NOT NULL,
  search_type TEXT NOT NULL, context TEXT NOT NULL, modified_state TEXT NOT NULL);
CREATE TABLE SavedSearchDBTable_Rating (id INTEGER PRIMARY KEY, search_id INTEGER NOT NULL,
  search_type TEXT NOT NULL, rating INTEGER NOT_NULL, context TEXT NOT NULL);
CREATE TABLE SavedSearchDBTable_Date (id INTEGER PRIMARY KEY, search_id INTEGER NOT NULL,
  search_type TEXT NOT NULL, context TEXT NOT NULL, date_one INTEGER NOT_NULL, date_two INTEGER NOT_NULL);
)";

// Each criterion kind: its table and how many of the input's fields fill it (search_type first).
struct CriterionTable {
    // Name of the criterion table the insert targets.
    const char* table;
    // Column list written after search_id. Its order matches the order the input's fields are
    // bound in.
    const char* columns;
    // How many input fields after the kind are bound, one per listed column.
    int fields;
};

// Keyed by the first tab-separated field of a criterion line, such as "rating" or "date".
const std::map<std::string, CriterionTable>& criterionTables() {
    static const std::map<std::string, CriterionTable> tables{
        {"text", {"SavedSearchDBTable_Text", "search_type, context, text", 3}},
        {"rating", {"SavedSearchDBTable_Rating", "search_type, rating, context", 3}},
        {"flagged", {"SavedSearchDBTable_Flagged", "search_type, flag_state", 2}},
        {"date", {"SavedSearchDBTable_Date", "search_type, context, date_one, date_two", 4}},
        {"mediatype", {"SavedSearchDBTable_MediaType", "search_type, context, type", 3}},
        {"modified", {"SavedSearchDBTable_Modified", "search_type, context, modified_state", 3}},
    };
    return tables;
}

// One in-memory database for the process with the schema created once. The photo and event rows
// stay, and only search rows change between inputs. A failing open or schema script aborts.
zeb::DatabaseConnection& database() {
    static auto* connection = [] {
        std::string error;
        auto opened = zeb::DatabaseConnection::open(":memory:", zeb::DatabaseConnection::Mode::readWrite, error);
        if (!opened || !opened->execute(schemaScript)) {
            std::abort();
        }
        return new zeb::DatabaseConnection(std::move(*opened));
    }();
    return *connection;
}

// getline drops a trailing empty field: "a\t\tb" gives "a", "", "b", "a\t" gives just "a", and an
// empty line gives no fields.
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, separator)) {
        fields.push_back(field);
    }
    return fields;
}

// Every search and criterion row is deleted so each input starts from an empty search.
void clearSearches(zeb::DatabaseConnection& connection) {
    connection.execute("DELETE FROM SavedSearchDBTable");
    for (const auto& [kind, table] : criterionTables()) {
        connection.execute(std::string("DELETE FROM ") + table.table);
    }
}

// Stores one criterion line; values go in as text, and the columns' affinities turn numbers
// into integers as Shotwell's own rows are.
void storeCriterion(zeb::DatabaseConnection& connection, const std::vector<std::string>& fields) {
    // A line with an unknown kind, or no fields at all, stores nothing.
    auto found = criterionTables().find(fields.empty() ? std::string() : fields[0]);
    if (found == criterionTables().end()) {
        return;
    }
    const auto& table = found->second;
    std::string placeholders;
    // For a kind with three fields this builds ", ?, ?, ?", giving for example "INSERT INTO
    // SavedSearchDBTable_Text (search_id, search_type, context, text) VALUES (1, ?, ?, ?)".
    for (int i = 0; i < table.fields; ++i) {
        placeholders += ", ?";
    }
    auto insert = connection.prepare(std::string("INSERT INTO ") + table.table + " (search_id, " + table.columns +
                                     ") VALUES (1" + placeholders + ")");
    // The kind itself is fields[0], so the binding starts at fields[1]. "rating\tx\t3" binds
    // search_type 'x', rating '3' (stored as 3 by affinity) and context '' since it is missing.
    // Extra fields are ignored.
    for (int i = 0; i < table.fields; ++i) {
        auto index = static_cast<std::size_t>(i) + 1;
        insert.bindText(i + 1, index < fields.size() ? fields[index] : std::string());
    }
    insert.run();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& connection = database();
    // Clearing first means rows left by the previous input never mix into this search.
    clearSearches(connection);
    auto lines = split(std::string(reinterpret_cast<const char*>(data), size), '\n');
    // The search always has id 1, and its operator is the first line verbatim, empty when the
    // input is empty.
    auto search = connection.prepare("INSERT INTO SavedSearchDBTable (id, name, operator) VALUES (1, 'search', ?)");
    search.bindText(1, lines.empty() ? std::string() : lines[0]);
    search.run();
    // Each line after the first is one criterion. Unknown kinds are skipped by storeCriterion.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        storeCriterion(connection, split(lines[i], '\t'));
    }

    std::string error;
    // The tables are fixed, so a schema that fails to read is a fault of the reader, not of the
    // input.
    auto schema = zeb::ShotwellSchema::read(connection, error);
    if (!schema) {
        std::abort();
    }
    std::string why;
    // When the search yields no condition, the input counts as rejected and the run ends quietly.
    auto condition = zeb::ShotwellSavedSearch::condition(connection, *schema, 1, why);
    if (!condition) {
        return 0;
    }
    // The condition is pasted after WHERE with the photo table aliased as p, and its texts are
    // bound to the placeholders in order, starting at 1.
    auto photos = connection.prepare("SELECT count(*) FROM PhotoTable p WHERE " + condition->sql);
    for (std::size_t i = 0; i < condition->texts.size(); ++i) {
        photos.bindText(static_cast<int>(i) + 1, condition->texts[i]);
    }
    // A condition made from whatever the database holds is always SQL that runs.
    if (!photos.nextRow() || photos.error()) {
        std::abort();
    }
    return 0;
}
