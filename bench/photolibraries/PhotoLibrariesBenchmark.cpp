// Generated Shotwell and digiKam libraries of 100,000 photos: the root folders, the first slice
// of the largest album, the memory a full listing adds, and a writer without busy timeout that
// commits 1,000 times while the library is read.

#include "photolibraries/digikam/DigikamFolder.h"
#include "photolibraries/digikam/DigikamImageSource.h"
#include "photolibraries/shotwell/ShotwellFolder.h"
#include "photolibraries/shotwell/ShotwellImageSource.h"

#include "../BenchProfile.h"
#include "../Report.h"
#include "GeneratedLibraries.h"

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

// Defaults for a full run; main lowers all three in quick mode before any is read.
int photoCount = 100'000;
int commitCount = 1'000;
int timingRuns = 9; // the first cold, the others warm
// Optional so the report is built in main once photoCount is final, and reset before the folder is
// removed.
std::optional<bench::Report> figures;

// Reads the resident set size from /proc/self/status, a Linux file. For a line 'VmRSS:   51234
// kB', stol parses the text after the six-character label, skipping the spaces and stopping before
// ' kB', giving 51234. Returns 0 when the line is missing.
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

// runs must hold at least two values: the first is the cold figure and the median of the rest the
// warm one, so with 9 runs the warm figure is the median of 8.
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
        // The third argument says whether to stop; it turns true at the first slice, so the
        // listing ends early and only the time to that slice is kept.
        ItemsSlicer slicer(
            ImageFolder::maxSlizeSize,
            [&](const ImageItemsResponse&) {
                // first stays 0 when no slice arrives, and that 0 is what is recorded.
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
    // Growth runs from the resident size before the listing to the highest size seen at any slice,
    // so memory freed later does not lower it: 200,000 kB before and a 215,000 kB peak give 15,000
    // kB.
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
    // The writer has its own thread while this one keeps reading, so reads and commits overlap for
    // the whole run.
    std::thread writer([&] {
        sqlite3* connection = nullptr;
        sqlite3_open(path.c_str(), &connection);
        sqlite3_busy_timeout(connection, 0);
        for (int i = 0; i < commitCount; ++i) {
            // Copies the template and replaces its first '#' with an id above every generated row:
            // with 100,000 photos, commit 0 uses 100001. The template must contain '#'.
            auto sql = "BEGIN;" + std::string(insert).replace(insert.find("#"), 1, std::to_string(photoCount + 1 + i)) +
                       "COMMIT;";
            if (sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                ++failed;
                // sqlite3_exec stops at the failing statement and can leave the BEGIN open; the
                // rollback ends it so the next commit can start.
                sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        sqlite3_close(connection);
        done = true;
    });
    int reads = 0;
    // Reads start over until the writer sets done, so their count depends on how long the commits
    // take.
    while (!done) {
        read();
        ++reads;
    }
    writer.join();
    std::printf("    %d reads meanwhile\n", reads);
    return failed;
}

// Times rootItems timingRuns times in milliseconds; each answer sets folders, to 0 on failure, so
// it keeps the count from the last one.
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
    // The cold root-folder figure carries the folder count in its name; root folders must come
    // under 100 ms, the first slice under 60 ms, growth under 20 MB, and failed commits must be
    // zero.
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
    // Quick mode: 10,000 photos, 100 commits and 3 timing runs.
    if (bench::quickMode(argc, argv)) {
        photoCount = 10'000;
        commitCount = 100;
        timingRuns = 3;
    }
    auto folder = fs::temp_directory_path() / ("zeb-photolibraries-bench-" + std::to_string(getpid()));
    // pictures is the digiKam album root that digikam records, and main fills it with album 1's
    // files.
    fs::create_directories(folder / "pictures");
    // Pictures read for a listing keep what their headers say in the profile's cache folder.
    bench::setUpProfile((folder / "profile").string());
    auto shotwellPath = (folder / "photo.db").string();
    auto digikamPath = (folder / "digikam4.db").string();
    std::printf("generating...\n");
    figures.emplace("photo libraries of " + std::to_string(photoCount) + " photos; warm figures are medians");
    bench::GeneratedLibraries::shotwell(shotwellPath, photoCount);
    bench::GeneratedLibraries::digikam(digikamPath, (folder / "pictures").string(), photoCount);
    // Files IMG_1 to IMG_5000, each holding only its number, match the 5,000 images the generator
    // puts in album 1 at the album root, the largest album.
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
        // The timings come before failedCommits, which adds rows and renames an event; the warm
        // figures count on an unchanged database.
        auto rootMs = rootMilliseconds(source, folders);
        auto sliceMs = firstSliceMilliseconds(list);
        auto growth = listingGrowthKilobytes(list, listed);
        // Each Shotwell commit adds one photo to event 5 and renames event 5, while the reads
        // repeat the root and first-slice timings.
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
        // One VolumeLocator is shared by the source and the library.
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
        // Each digiKam commit adds one image to album 3, while the reads repeat the same timings.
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
