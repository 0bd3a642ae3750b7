/*
 * Writes the SQLite fixture databases that the photo library tests read, and waits for the answers
 * of asynchronous image sources. Each fixture table is created from its declared columns and
 * filled with bound values, with all tables written inside one transaction. ShotwellFixture builds
 * its photo table in either an older or a later column layout, and its static helpers build event,
 * tag and backing-photo tables. The answer helpers give a source a callback that fulfils a
 * promise, then turn the main queue until that promise is ready.
 */
#include "LibraryFixtures.h"

#include "core/queues/MainQueue.h"

#include <sqlite3.h>

#include <future>

#include <cstdio>
#include <stdexcept>

namespace zeb::test {
namespace {

// Throws with sqlite's message when the statement fails; the message sqlite allocated is freed
// before the throw.
void run(sqlite3* database, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "";
        sqlite3_free(message);
        throw std::runtime_error(sql + ": " + text);
    }
}

// One placeholder per declared column, each row bound by position. The statement is reset after
// each row so it can be stepped again with the next row's values.
void insertRows(sqlite3* database, const FixtureTable& table) {
    std::string marks;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        // Three columns give "?,?,?".
        marks += i ? ",?" : "?";
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, ("INSERT INTO " + table.name + " VALUES (" + marks + ")").c_str(), -1, &statement,
                       nullptr);
    for (const auto& row : table.rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            int index = static_cast<int>(i + 1);
            if (auto* number = std::get_if<std::int64_t>(&row[i])) {
                sqlite3_bind_int64(statement, index, *number);
            } else if (auto* text = std::get_if<std::string>(&row[i])) {
                // SQLITE_TRANSIENT makes sqlite copy the text, since the string is only borrowed
                // for this bind.
                sqlite3_bind_text(statement, index, text->c_str(), -1, SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(statement, index);
            }
        }
        // An insert steps once to SQLITE_DONE; any other result, such as a broken UNIQUE
        // constraint, throws.
        if (sqlite3_step(statement) != SQLITE_DONE) {
            throw std::runtime_error("insert into " + table.name + ": " + sqlite3_errmsg(database));
        }
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
}

} // namespace

void writeFixtureDatabase(const std::string& path, const std::vector<FixtureTable>& tables, bool writeAheadLog) {
    // Any earlier file is deleted, so tables from a previous run cannot clash with CREATE TABLE.
    std::remove(path.c_str());
    sqlite3* database = nullptr;
    sqlite3_open(path.c_str(), &database);
    // The journal mode is set before BEGIN, because sqlite will not switch into WAL inside a
    // transaction.
    run(database, writeAheadLog ? "PRAGMA journal_mode = WAL" : "PRAGMA journal_mode = DELETE");
    run(database, "BEGIN");
    for (const auto& table : tables) {
        std::string columns;
        for (const auto& column : table.columns) {
            columns += (columns.empty() ? "" : ", ") + column;
        }
        run(database, "CREATE TABLE " + table.name + " (" + columns + ")");
        insertRows(database, table);
    }
    run(database, "COMMIT");
    sqlite3_close(database);
}

std::vector<FixtureTable> ShotwellFixture::tables() const {
    // Rows follow the column order declared here. Every photo row stores 0 as filesize, and in the
    // later layout the last two develop columns are always -1.
    FixtureTable version{"VersionTable", {"id INTEGER PRIMARY KEY", "schema_version INTEGER", "app_version TEXT"},
                         {{std::int64_t(1), std::int64_t(this->version), std::string("0.30")}}};
    FixtureTable photoTable{"PhotoTable",
                            {"id INTEGER PRIMARY KEY", "filename TEXT UNIQUE NOT NULL", "width INTEGER",
                             "height INTEGER", "filesize INTEGER", "timestamp INTEGER", "exposure_time INTEGER",
                             "orientation INTEGER", "event_id INTEGER", "transformations TEXT",
                             "time_created INTEGER", "flags INTEGER DEFAULT 0", "rating INTEGER DEFAULT 0"},
                            {}};
    // The old layout leaves out the seven columns added by later versions, and the rows below
    // leave out the same seven values.
    if (laterColumns) {
        for (const char* column : {"title TEXT", "time_reimported INTEGER", "editable_id INTEGER DEFAULT -1",
                                   "developer TEXT", "develop_shotwell_id INTEGER DEFAULT -1",
                                   "develop_camera_id INTEGER DEFAULT -1", "develop_embedded_id INTEGER DEFAULT -1"}) {
            photoTable.columns.push_back(column);
        }
    }
    for (const auto& photo : photos) {
        std::vector<FixtureValue> row{photo.id,          photo.file,        photo.width,       photo.height,
                                      std::int64_t(0),   photo.timestamp,   photo.exposure,    photo.orientation,
                                      photo.event,       photo.transformations, photo.timeCreated, photo.flags,
                                      photo.rating};
        if (laterColumns) {
            for (FixtureValue value : std::vector<FixtureValue>{photo.title, photo.reimported, photo.editable,
                                                                photo.developer, photo.developShotwell,
                                                                std::int64_t(-1), std::int64_t(-1)}) {
                row.push_back(value);
            }
        }
        photoTable.rows.push_back(std::move(row));
    }
    auto all = std::vector<FixtureTable>{version, photoTable};
    // The extra tables are written after VersionTable and PhotoTable, in the order given.
    all.insert(all.end(), extraTables.begin(), extraTables.end());
    return all;
}

// An empty name is stored as NULL; primary_photo_id is always 0.
FixtureTable ShotwellFixture::events(const std::vector<std::pair<std::int64_t, std::string>>& idAndName) {
    FixtureTable table{"EventTable", {"id INTEGER PRIMARY KEY", "name TEXT", "primary_photo_id INTEGER"}, {}};
    for (const auto& [id, name] : idAndName) {
        table.rows.push_back({id, name.empty() ? FixtureValue(nullptr) : FixtureValue(name), std::int64_t(0)});
    }
    return table;
}

// Each photo id becomes "thumb", 16 lowercase hex digits and a comma, so photo 12 gives
// thumb000000000000000c,. Every list then ends with the same fixed video entry.
FixtureTable ShotwellFixture::tags(
    const std::vector<std::tuple<std::int64_t, std::string, std::vector<std::int64_t>>>& tags) {
    FixtureTable table{"TagTable", {"id INTEGER PRIMARY KEY", "name TEXT UNIQUE NOT NULL", "photo_id_list TEXT"}, {}};
    for (const auto& [id, name, photos] : tags) {
        std::string list;
        for (auto photo : photos) {
            char entry[32];
            std::snprintf(entry, sizeof entry, "thumb%016llx,", static_cast<unsigned long long>(photo));
            list += entry;
        }
        list += "video-0000000000000001,";
        table.rows.push_back({id, name, list});
    }
    return table;
}

FixtureTable ShotwellFixture::backingPhotos(const std::vector<std::tuple<std::int64_t, std::string, std::int64_t>>& rows) {
    FixtureTable table{"BackingPhotoTable", {"id INTEGER PRIMARY KEY", "filepath TEXT UNIQUE NOT NULL", "timestamp INTEGER"}, {}};
    for (const auto& [id, path, timestamp] : rows) {
        table.rows.push_back({id, path, timestamp});
    }
    return table;
}

namespace {

// The promise is shared, so the callback holds its own reference whenever the source calls it. The
// main queue turns until the future is ready or 30 seconds pass.
template <typename Answer>
Answer awaitAnswer(const std::function<void(std::function<void(Answer)>)>& ask) {
    auto answered = std::make_shared<std::promise<Answer>>();
    auto future = answered->get_future();
    ask([answered](Answer answer) { answered->set_value(std::move(answer)); });
    // A zero wait makes the readiness check non-blocking, so it never stalls the queue it is
    // turning.
    MainQueue::runUntil([&future] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                        30);
    return future.get();
}

} // namespace

// rootsOf, imageOf and folderOf each wrap one source call in awaitAnswer.
RootsAnswer rootsOf(ImageSource& source) {
    return awaitAnswer<RootsAnswer>([&source](auto done) { source.rootItems(done); });
}

ImageAnswer imageOf(ImageSource& source, const std::string& identifier) {
    return awaitAnswer<ImageAnswer>([&](auto done) { source.imageForIdentifier(identifier, done); });
}

FolderAnswer folderOf(ImageSource& source, const std::string& identifier) {
    return awaitAnswer<FolderAnswer>([&](auto done) { source.folderForIdentifier(identifier, done); });
}

} // namespace zeb::test
