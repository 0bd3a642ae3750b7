// Generated Shotwell and digiKam libraries of 100,000 photos: the root folders, the first slice
// of the largest album, the memory a full listing adds, and a writer without busy timeout that
// commits 1,000 times while the library is read.

#include "photolibraries/DigikamFolder.h"
#include "photolibraries/DigikamImageSource.h"
#include "photolibraries/ShotwellFolder.h"
#include "photolibraries/ShotwellImageSource.h"

#include "../Report.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace zeb;

namespace {

int photoCount = 100'000;
int commitCount = 1'000;
int timingRuns = 9; // the first cold, the others warm
std::optional<bench::Report> figures;

void run(sqlite3* database, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.substr(0, 80).c_str(), message ? message : "");
        std::exit(1);
    }
}

void generate(const std::string& path, const std::string& script) {
    fs::remove(path);
    sqlite3* database = nullptr;
    sqlite3_open(path.c_str(), &database);
    run(database, "PRAGMA journal_mode = DELETE; BEGIN;" + script + "COMMIT;");
    sqlite3_close(database);
}

std::string numbers() {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(photoCount) +
           ") ";
}

// As Shotwell creates them, with its index on the event; one event per 100 photos, one tag per 500.
void generateShotwell(const std::string& path) {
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
                 numbers() +
                 "INSERT INTO PhotoTable (id, filename, width, height, filesize, timestamp, exposure_time, "
                 "orientation, event_id, time_created, flags, rating) SELECT i, '/photos/' || (i / 100) || '/IMG_' || i "
                 "|| '.jpg', 4000, 3000, 3000000, 1500000000 + i, 1400000000 + (i * 7919) % 100000000, 1, i / 100, "
                 "1500000000, CASE WHEN i % 97 = 0 THEN 1 ELSE 0 END, i % 6 FROM n;" +
                 "WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i < " +
                 std::to_string(photoCount / 100) +
                 ") INSERT INTO EventTable (id, name) SELECT i, CASE WHEN i % 2 = 0 THEN 'Event ' || i END FROM e;" +
                 "WITH RECURSIVE t(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM t WHERE i < 200) INSERT INTO "
                 "TagTable (id, name, photo_id_list) SELECT i, '/Tag ' || (i % 20) || '/Sub ' || i, (SELECT "
                 "group_concat(printf('thumb%016x', p.id), ',') || ',' FROM PhotoTable p WHERE p.id % 200 = i - 1) "
                 "FROM t;");
}

// One album root, one album per 100 images, tags on every 50th image.
void generateDigikam(const std::string& path, const std::string& root) {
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
                 numbers() +
                 "INSERT INTO Images (id, album, name, status, category) SELECT i, CASE WHEN i <= 5000 THEN 1 ELSE "
                 "2 + i / 100 END, 'IMG_' || i || '.jpg', 1, 1 FROM n;" +
                 "INSERT INTO Tags (id, pid, name) VALUES (1, 0, 'People'), (2, 1, 'Ann');" + numbers() +
                 "INSERT INTO ImageTags SELECT i, 2 FROM n WHERE i % 50 = 0;");
}

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

struct Timing {
    double cold = 0; // the first call, nothing cached
    double warm = 0; // median of the calls after it, the database unchanged
};

Timing timing(const std::vector<double>& runs) {
    return {runs.front(), bench::median(std::vector<double>(runs.begin() + 1, runs.end()))};
}

// Milliseconds until the first slice of a listing, which then stops.
template <typename List>
Timing firstSliceMilliseconds(const List& list) {
    std::vector<double> runs;
    for (int i = 0; i < timingRuns; ++i) {
        auto start = std::chrono::steady_clock::now();
        double first = 0;
        bool stop = false;
        ItemsSlicer slicer(
            ImageFolder::maxSlizeSize,
            [&](const ImageItemsResponse&) {
                if (first == 0) {
                    first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                    stop = true;
                }
            },
            [&stop] { return stop; });
        list(slicer);
        slicer.finish();
        runs.push_back(first);
    }
    return timing(runs);
}

// Kilobytes the process grows by while every slice of the listing is delivered and dropped.
template <typename List>
long listingGrowthKilobytes(const List& list, std::size_t& pictures) {
    auto before = residentKilobytes();
    long peak = before;
    pictures = 0;
    ItemsSlicer slicer(
        ImageFolder::maxSlizeSize,
        [&](const ImageItemsResponse& slice) {
            pictures += slice.items.size();
            peak = std::max(peak, residentKilobytes());
        },
        [] { return false; });
    list(slicer);
    slicer.finish();
    return peak - before;
}

// Commits of a writer without busy timeout, while `read` runs over and over.
int failedCommits(const std::string& path, const std::string& insert, const std::function<void()>& read) {
    std::atomic<bool> done{false};
    std::atomic<int> failed{0};
    std::thread writer([&] {
        sqlite3* connection = nullptr;
        sqlite3_open(path.c_str(), &connection);
        sqlite3_busy_timeout(connection, 0);
        for (int i = 0; i < commitCount; ++i) {
            auto sql = "BEGIN;" + std::string(insert).replace(insert.find("#"), 1, std::to_string(photoCount + 1 + i)) +
                       "COMMIT;";
            if (sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                ++failed;
                sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        sqlite3_close(connection);
        done = true;
    });
    int reads = 0;
    while (!done) {
        read();
        ++reads;
    }
    writer.join();
    std::printf("    %d reads meanwhile\n", reads);
    return failed;
}

template <typename Source>
Timing rootMilliseconds(Source& source, std::size_t& folders) {
    std::vector<double> runs;
    for (int i = 0; i < timingRuns; ++i) {
        runs.push_back(1000 * bench::seconds([&] {
            source.rootItems([&folders](PictureResult<std::vector<std::shared_ptr<ImageFolder>>> result) {
                folders = result ? result->size() : 0;
            });
        }));
    }
    return timing(runs);
}

void report(const std::string& name, Timing rootMs, std::size_t folders, Timing sliceMs, long growthKb,
            std::size_t listed, int failed) {
    figures->value(name + ": root folders, cold (" + std::to_string(folders) + ")", "ms", {rootMs.cold},
                   bench::below(100));
    figures->value(name + ": root folders, warm", "ms", {rootMs.warm}, bench::below(100));
    figures->value(name + ": first slice of the largest album, cold", "ms", {sliceMs.cold}, bench::below(60));
    figures->value(name + ": first slice of the largest album, warm", "ms", {sliceMs.warm}, bench::below(60));
    figures->value(name + ": memory growth listing " + std::to_string(listed) + " pictures", "MB",
                   {growthKb / 1024.0}, bench::below(20));
    figures->value(name + ": failed commits of " + std::to_string(commitCount), "", {double(failed)},
                   bench::atMost(0));
}

} // namespace

int main(int argc, char** argv) {
    if (bench::quickMode(argc, argv)) {
        photoCount = 10'000;
        commitCount = 100;
        timingRuns = 3;
    }
    auto folder = fs::temp_directory_path() / ("zeb-photolibraries-bench-" + std::to_string(getpid()));
    fs::create_directories(folder / "pictures");
    auto shotwellPath = (folder / "photo.db").string();
    auto digikamPath = (folder / "digikam4.db").string();
    std::printf("generating...\n");
    figures.emplace("photo libraries of " + std::to_string(photoCount) + " photos; warm figures are medians");
    generateShotwell(shotwellPath);
    generateDigikam(digikamPath, (folder / "pictures").string());
    for (int i = 1; i <= 5000; ++i) {
        std::ofstream(folder / "pictures" / ("IMG_" + std::to_string(i) + ".jpg")) << i;
    }

    {
        ShotwellImageSource source(shotwellPath);
        auto library = std::make_shared<ShotwellLibrary>(shotwellPath);
        auto all = *ShotwellAlbum::parse("all");
        auto list = [&](ItemsSlicer& slicer) { ShotwellFolder::list(library, all, slicer); };
        std::size_t folders = 0;
        std::size_t listed = 0;
        auto rootMs = rootMilliseconds(source, folders);
        auto sliceMs = firstSliceMilliseconds(list);
        auto growth = listingGrowthKilobytes(list, listed);
        auto failed = failedCommits(
            shotwellPath,
            "INSERT INTO PhotoTable (id, filename, exposure_time, orientation, event_id) VALUES (#, '/new/' || "
            "random(), 1, 1, 5); UPDATE EventTable SET name = 'renamed' WHERE id = 5;",
            [&] {
                std::size_t ignored = 0;
                rootMilliseconds(source, ignored);
                firstSliceMilliseconds(list);
            });
        report("Shotwell", rootMs, folders, sliceMs, growth, listed, failed);
    }
    {
        auto volumes = std::make_shared<VolumeLocator>();
        DigikamImageSource source(digikamPath, volumes);
        auto library = std::make_shared<DigikamLibrary>(digikamPath, volumes);
        auto root = *DigikamGroup::parse("root:1");
        auto list = [&](ItemsSlicer& slicer) { DigikamFolder::list(library, root, slicer); };
        std::size_t folders = 0;
        std::size_t listed = 0;
        auto rootMs = rootMilliseconds(source, folders);
        auto sliceMs = firstSliceMilliseconds(list);
        auto growth = listingGrowthKilobytes(list, listed);
        auto failed = failedCommits(digikamPath,
                                    "INSERT INTO Images (id, album, name, status, category) VALUES (#, 3, 'new' || "
                                    "random(), 1, 1);",
                                    [&] {
                                        std::size_t ignored = 0;
                                        rootMilliseconds(source, ignored);
                                        firstSliceMilliseconds(list);
                                    });
        report("digiKam", rootMs, folders, sliceMs, growth, listed, failed);
    }
    figures.reset();
    fs::remove_all(folder);
    return 0;
}
