/*
 * Creates SQLite files with the tables of Shotwell and digiKam libraries and fills them with
 * generated rows for benchmarks. shotwell and digikam each build one SQL script of schema and
 * recursive-CTE inserts and hand it to generate, which replaces any existing file and runs the
 * script as a single transaction. Every SQL failure goes through the anonymous run, which prints
 * the statement and ends the process. GeneratedLibraries::run lets a benchmark apply more SQL to a
 * generated file afterwards.
 */
#include "GeneratedLibraries.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace zeb::bench {
namespace {

// sqlite3_exec stops at the first failing statement of a multi-statement string; the first 80
// characters of the SQL and SQLite's message are printed before exiting with status 1.
void run(sqlite3* database, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.substr(0, 80).c_str(), message ? message : "");
        std::exit(1);
    }
}

void generate(const std::string& path, const std::string& script) {
    // Removing the file first means the CREATE TABLE statements never meet tables from an earlier
    // run.
    fs::remove(path);
    sqlite3* database = nullptr;
    sqlite3_open(path.c_str(), &database);
    // The journal mode is set before BEGIN, and the whole script then commits once, at COMMIT.
    run(database, "PRAGMA journal_mode = DELETE; BEGIN;" + script + "COMMIT;");
    sqlite3_close(database);
}

// Starts a recursive CTE giving i from 1 to photoCount, e.g. 1, 2, 3 for 3; the seed row 1 appears
// even when photoCount is below 1. A CTE covers only the statement it prefixes, so each INSERT
// needs its own call, and the trailing space separates it from that statement.
std::string numbers(int photoCount) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(photoCount) +
           ") ";
}

} // namespace

// Qualified as zeb::bench::run so the call reaches the helper above rather than this member of the
// same name; the connection is opened and closed around each call.
void GeneratedLibraries::run(const std::string& path, const std::string& sql) {
    sqlite3* database = nullptr;
    sqlite3_open(path.c_str(), &database);
    zeb::bench::run(database, sql);
    sqlite3_close(database);
}

// Photo i gets filename '/photos/<i / 100>/IMG_<i>.jpg' and event_id i / 100, so i = 250 becomes
// '/photos/2/IMG_250.jpg' in event 2; flags is 4 for multiples of 97 and rating is i % 6. Events
// run from 0 to photoCount / 100, the whole range of event_id; even ids get a name, odd ones NULL
// from the CASE without ELSE.
void GeneratedLibraries::shotwell(const std::string& path, int photoCount) {
    // Tags are inserted after the photos because each tag's photo_id_list is read from PhotoTable:
    // tag i lists the photos with id % 200 = i - 1 as 'thumb' plus 16 hex digits, comma-joined
    // with a trailing comma, so each photo is in exactly one tag. A tag matching no photo gets
    // NULL, since NULL || ',' is NULL.
    generate(path,
             "CREATE TABLE VersionTable (id INTEGER PRIMARY KEY, schema_version INTEGER, app_version TEXT);"
             "INSERT INTO VersionTable VALUES (1, 20, '0.30');"
             "CREATE TABLE PhotoTable (id INTEGER PRIMARY KEY, filename TEXT UNIQUE NOT NULL, width INTEGER, "
             "height INTEGER, filesize INTEGER, timestamp INTEGER, exposure_time INTEGER, orientation INTEGER, "
             "original_orientation INTEGER, import_id INTEGER, event_id INTEGER, transformations TEXT, md5 TEXT, "
             "thumbnail_md5 TEXT, exif_md5 TEXT, time_created INTEGER, flags INTEGER DEFAULT 0, rating INTEGER "
             "DEFAULT 0, file_format INTEGER DEFAULT 0, title TEXT, backlinks TEXT, time_reimported INTEGER, "
             "editable_id INTEGER DEFAULT -1, metadata_dirty INTEGER DEFAULT 0, developer TEXT, "
             "develop_shotwell_id INTEGER DEFAULT -1, develop_camera_id INTEGER DEFAULT -1, develop_embedded_id "
             "INTEGER DEFAULT -1, comment TEXT);"
             "CREATE INDEX PhotoEventIDIndex ON PhotoTable (event_id);"
             "CREATE TABLE EventTable (id INTEGER PRIMARY KEY, name TEXT, primary_photo_id INTEGER, time_created "
             "INTEGER, primary_source_id TEXT, comment TEXT);"
             "CREATE TABLE TagTable (id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, photo_id_list TEXT, "
             "time_created INTEGER);"
             "CREATE TABLE BackingPhotoTable (id INTEGER PRIMARY KEY, filepath TEXT UNIQUE NOT NULL, timestamp "
             "INTEGER, filesize INTEGER, width INTEGER, height INTEGER, original_orientation INTEGER, file_format "
             "INTEGER, time_created INTEGER);" +
                 numbers(photoCount) +
                 "INSERT INTO PhotoTable (id, filename, width, height, filesize, timestamp, exposure_time, "
                 "orientation, event_id, time_created, flags, rating) SELECT i, '/photos/' || (i / 100) || '/IMG_' || i "
                 "|| '.jpg', 4000, 3000, 3000000, 1500000000 + i, 1400000000 + (i * 7919) % 100000000, 1, i / 100, "
                 "1500000000, CASE WHEN i % 97 = 0 THEN 4 ELSE 0 END, i % 6 FROM n;" +
                 "WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i < " +
                 std::to_string(photoCount / 100) +
                 ") INSERT INTO EventTable (id, name) SELECT i, CASE WHEN i % 2 = 0 THEN 'Event ' || i END FROM e;" +
                 "WITH RECURSIVE t(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM t WHERE i < 200) INSERT INTO "
                 "TagTable (id, name, photo_id_list) SELECT i, '/Tag ' || (i % 20) || '/Sub ' || i, (SELECT "
                 "group_concat(printf('thumb%016x', p.id), ',') || ',' FROM PhotoTable p WHERE p.id % 200 = i - 1) "
                 "FROM t;");
}

// root is pasted into the identifier literal as it is, so it must hold no single quote. Album 1 is
// '/', albums 2 to photoCount / 100 + 1 are '/Album i'. Images 1 to 5000 go to album 1 and the
// rest to album 2 + i / 100, so image 5001 lands in album 52. numbers is called again for
// ImageTags because the first CTE ends with its INSERT; every 50th image gets tag 2, 'Ann' under
// 'People'.
void GeneratedLibraries::digikam(const std::string& path, const std::string& root, int photoCount) {
    generate(path,
             "CREATE TABLE Settings (keyword TEXT NOT NULL UNIQUE, value TEXT);"
             "INSERT INTO Settings VALUES ('DBVersion', '16');"
             "CREATE TABLE AlbumRoots (id INTEGER PRIMARY KEY, label TEXT, status INTEGER NOT NULL, type INTEGER "
             "NOT NULL, identifier TEXT, specificPath TEXT);"
             "INSERT INTO AlbumRoots VALUES (1, 'Pictures', 0, 1, 'volumeid:?path=" + root + "', '/');"
             "CREATE TABLE Albums (id INTEGER PRIMARY KEY, albumRoot INTEGER NOT NULL, relativePath TEXT NOT NULL, "
             "date DATE, caption TEXT, collection TEXT, icon INTEGER, UNIQUE(albumRoot, relativePath));"
             "CREATE TABLE Images (id INTEGER PRIMARY KEY, album INTEGER, name TEXT NOT NULL, status INTEGER NOT "
             "NULL, category INTEGER NOT NULL, modificationDate DATETIME, fileSize INTEGER, uniqueHash TEXT, "
             "manualOrder INTEGER, UNIQUE (album, name));"
             "CREATE INDEX dir_index ON Images (album);"
             "CREATE TABLE Tags (id INTEGER PRIMARY KEY, pid INTEGER, name TEXT NOT NULL, icon INTEGER, iconkde "
             "TEXT, UNIQUE (name, pid));"
             "CREATE TABLE ImageTags (imageid INTEGER NOT NULL, tagid INTEGER NOT NULL, UNIQUE (imageid, tagid));"
             "CREATE INDEX tag_index ON ImageTags (tagid);"
             "INSERT INTO Albums (id, albumRoot, relativePath) VALUES (1, 1, '/');"
             "WITH RECURSIVE a(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM a WHERE i < " +
                 std::to_string(photoCount / 100 + 1) +
                 ") INSERT INTO Albums (id, albumRoot, relativePath) SELECT i, 1, '/Album ' || i FROM a;" +
                 numbers(photoCount) +
                 "INSERT INTO Images (id, album, name, status, category) SELECT i, CASE WHEN i <= 5000 THEN 1 ELSE "
                 "2 + i / 100 END, 'IMG_' || i || '.jpg', 1, 1 FROM n;" +
                 "INSERT INTO Tags (id, pid, name) VALUES (1, 0, 'People'), (2, 1, 'Ann');" + numbers(photoCount) +
                 "INSERT INTO ImageTags SELECT i, 2 FROM n WHERE i % 50 = 0;");
}

} // namespace zeb::bench
