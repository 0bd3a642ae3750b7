// The window while Shotwell writes: a writer without busy timeout commits to a large Shotwell
// library every 20 ms while the main loop lists All Photos and loads renditions, as the page
// asks for them. Measures the main loop's worst stall, the answers that failed once a first
// consistent read existed, and the writer's failed commits. `--quick` runs a small library.

#include "core/queues/MainQueue.h"
#include "photolibraries/shotwell/ShotwellImageSource.h"
#include "pictures/model/ImageFolder.h"
#include "pictures/model/Image.h"

#include "../BenchProfile.h"
#include "../Report.h"
#include "GeneratedLibraries.h"

#include <glib.h>
#include <sqlite3.h>
#include <unistd.h>
#include <vips/vips.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace zeb;
using Clock = std::chrono::steady_clock;

namespace {

// Library size, and how many of its first photos get real picture files whose renditions are
// loaded.
struct Setting {
    int photos;
    int renditions;
};

// The longest time between two turns of the main loop while it runs.
class StallMeter {
public:
    // g_timeout_add puts a 1 ms timer on the default main context, so ticks come only while that
    // loop turns; the destructor removes it, so tick never runs on a destroyed meter.
    StallMeter() { source_ = g_timeout_add(1, &StallMeter::tick, this); }
    ~StallMeter() { g_source_remove(source_); }
    double worstMilliseconds() const { return worst_; }

private:
    // A gap between ticks longer than the 1 ms interval is time the loop spent elsewhere. The
    // first tick only records its time, since there is no earlier turn to compare it with.
    static gboolean tick(gpointer self) {
        auto* meter = static_cast<StallMeter*>(self);
        auto now = Clock::now();
        if (meter->last_) {
            meter->worst_ = std::max(meter->worst_, std::chrono::duration<double, std::milli>(now - *meter->last_).count());
        }
        meter->last_ = now;
        return G_SOURCE_CONTINUE;
    }

    guint source_ = 0;
    std::optional<Clock::time_point> last_;
    double worst_ = 0;
};

// Commits every 20 ms, as Shotwell does while importing, and counts the commits that failed.
class Writer {
public:
    // thread_ is declared last, so database_ and the atomic counters are built before the thread
    // starts in run().
    explicit Writer(std::string database) : database_(std::move(database)), thread_([this] { run(); }) {}
    // stop_ is checked once per loop, so the join waits for at most the commit in flight and one
    // 20 ms sleep.
    ~Writer() {
        stop_ = true;
        thread_.join();
    }
    int commits() const { return commits_; }
    int failed() const { return failed_; }

private:
    void run() {
        sqlite3* connection = nullptr;
        sqlite3_open(database_.c_str(), &connection);
        // With a zero busy timeout a commit that meets a lock fails at once instead of waiting;
        // those failures are what failed_ counts.
        sqlite3_busy_timeout(connection, 0);
        for (int i = 0; !stop_; ++i) {
            // abs(random()) % 1000 + 1 picks a row id from 1 to 1000, and i makes each title
            // differ.
            auto sql = "BEGIN; UPDATE PhotoTable SET title = 'edit " + std::to_string(i) +
                       "' WHERE id = 1 + abs(random()) % 1000; COMMIT;";
            if (sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
                ++commits_;
            } else {
                ++failed_;
                // sqlite3_exec stops at the failing statement, which can leave the BEGIN open; the
                // rollback ends it so the next BEGIN can start.
                sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        sqlite3_close(connection);
    }

    std::string database_;
    std::atomic<bool> stop_{false};
    std::atomic<int> commits_{0};
    std::atomic<int> failed_{0};
    std::thread thread_;
};

// Pictures for the first photos, so that their renditions are real work.
void addPictureFiles(const std::string& database, const fs::path& folder, int count) {
    for (int i = 1; i <= count; ++i) {
        VipsImage* noise = nullptr;
        // Gaussian noise gives each photo a 1600 × 1200 JPEG to decode for its rendition.
        vips_gaussnoise(&noise, 1600, 1200, nullptr);
        auto path = (folder / ("photo" + std::to_string(i) + ".jpg")).string();
        vips_jpegsave(noise, path.c_str(), nullptr);
        g_object_unref(noise);
        // Points rows 1 to count at the new files and sets exposure_time to i; the path goes into
        // the SQL literal as it is, so the temporary folder must hold no single quote.
        bench::GeneratedLibraries::run(database, "UPDATE PhotoTable SET filename = '" + path +
                                                     "', exposure_time = " + std::to_string(i) + " WHERE id = " +
                                                     std::to_string(i));
    }
}

struct Outcome {
    int listedPictures = 0;
    int failedListings = 0;
    int renditions = 0;
    int failedRenditions = 0;
};

// Lists All Photos to its end, then loads each rendition, all asked on the main thread.
Outcome browse(ShotwellImageSource& source, int renditions) {
    Outcome outcome;
    // listed and answered are the only conditions that end the two waits below; the callbacks
    // update outcome through references to these locals.
    std::atomic<bool> listed{false};
    std::atomic<int> answered{0};
    source.folderForIdentifier("ZEPhotoKitSourcePrefix+all", [&](PictureResult<std::shared_ptr<ImageFolder>> folder) {
        if (!folder) {
            ++outcome.failedListings;
            listed = true;
            return;
        }
        (*folder)->items([&, keep = *folder](const ImageItemsResponse& slice) {
            outcome.listedPictures += static_cast<int>(slice.items.size());
            outcome.failedListings += slice.failure ? 1 : 0;
            // The listing counts as done at its last slice or at the first failed one.
            if (slice.failure || slice.flags.isLast) {
                listed = true;
            }
        });
    });
    MainQueue::runUntil([&] { return listed.load(); }, 600);
    // Renditions are requested only after the listing, one per photo that addPictureFiles gave a
    // file, ids 1 to renditions.
    for (int i = 1; i <= renditions; ++i) {
        source.imageForIdentifier("ZEPhotoKitSourcePrefix+" + std::to_string(i) + ".0+" + std::to_string(i),
                                  [&](PictureResult<std::shared_ptr<Image>> image) {
                                      if (!image) {
                                          ++outcome.failedRenditions;
                                          // A missing image still counts as answered, or the wait
                                          // below could not reach renditions.
                                          ++answered;
                                          return;
                                      }
                                      (*image)->rendition(400, false, false, [&](const PictureResult<std::string>& file) {
                                          outcome.renditions += file ? 1 : 0;
                                          outcome.failedRenditions += file ? 0 : 1;
                                          ++answered;
                                      });
                                  });
    }
    MainQueue::runUntil([&] { return answered.load() == renditions; }, 600);
    return outcome;
}

struct Run {
    double worstStall = 0;
    int failedAnswers = 0;
    int failedCommits = 0;
};

// One browse of a library not read before, but for its first consistent read, while the
// writer commits.
Run runOnce(const std::string& database, int renditions) {
    // A new source for each run, so this source has not read the library before.
    ShotwellImageSource source(database);
    std::atomic<bool> first{false};
    // Waiting for the root items before the writer starts lets the first read finish without
    // contention; failures counted afterwards are those after it.
    source.rootItems([&first](auto) { first = true; });
    MainQueue::runUntil([&first] { return first.load(); }, 60);
    // Writer and meter start only now; as locals they are destroyed in reverse order, the meter's
    // timer removed before the writer's thread is joined.
    Writer writer(database);
    StallMeter meter;
    auto outcome = browse(source, renditions);
    std::printf("  listed %d pictures of All Photos and %d renditions while %d commits were made\n",
                outcome.listedPictures, outcome.renditions, writer.commits());
    // These values are read before the destructors run, while the writer thread may still be
    // committing.
    return {meter.worstMilliseconds(), outcome.failedListings + outcome.failedRenditions, writer.failed()};
}

} // namespace

int main(int argc, char** argv) {
    bool quick = bench::quickMode(argc, argv);
    // Quick mode: 5,000 photos, 10 renditions and one run; otherwise 100,000 photos, 50 renditions
    // and five runs.
    Setting setting = quick ? Setting{5'000, 10} : Setting{100'000, 50};
    int runs = quick ? 1 : 5;
    // VIPS_INIT returns nonzero when libvips cannot start, and the noise pictures need it.
    if (VIPS_INIT(argv[0])) {
        return 1;
    }
    MainQueue::adoptCurrentThread();
    // The process id keeps concurrent runs of the benchmark in separate folders.
    auto folder = fs::temp_directory_path() / ("zeb-library-stall-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    bench::setUpProfile((folder / "profile").string());
    auto database = (folder / "photo.db").string();
    std::printf("generating a Shotwell library of %d photos...\n", setting.photos);
    bench::GeneratedLibraries::shotwell(database, setting.photos);
    // addPictureFiles updates rows the generator has just made, so it must come after it.
    addPictureFiles(database, folder, setting.renditions);

    std::vector<double> stalls, failedAnswers, failedCommits;
    // Every run reuses the same database, which the writers of earlier runs have already changed.
    for (int i = 0; i < runs; ++i) {
        auto run = runOnce(database, setting.renditions);
        stalls.push_back(run.worstStall);
        failedAnswers.push_back(run.failedAnswers);
        failedCommits.push_back(run.failedCommits);
    }
    {
        // The report lives in its own block, which ends before the folder is removed.
        bench::Report report("Shotwell library of " + std::to_string(setting.photos) +
                             " photos, a commit every 20 ms, renditions loading");
        // The worst stall must stay below 16 ms, and both failure counts must be zero.
        report.value("main loop's worst stall", "ms", stalls, bench::below(16));
        report.value("failed answers after a first consistent read", "count", failedAnswers, bench::atMost(0));
        report.value("failed writer commits", "count", failedCommits, bench::atMost(0));
    }
    fs::remove_all(folder);
    return 0;
}
