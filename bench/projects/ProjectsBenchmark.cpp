// Exporting a project of 200 pictures of 5 MB into its archive against the floor of copying the
// same bytes into one file (`cat`), and importing that archive against copying the files
// (`cp`), in alternating pairs of the same run (wall time; CPU time for reference); the extra
// disk taken during the export against the archive's size; and the cache folder, which must be
// empty afterwards.
#include "../BenchProfile.h"
#include "../Report.h"

#include "core/queues/MainQueue.h"
#include "pictures/retained/RetainedImage.h"
#include "pictures/retained/RetainedImageSource.h"
#include "projects/ProjectManager.h"

#include <glib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using zeb::bench::median;

// Lowered in `main` to 20 pictures of 500,000 bytes in quick mode before any picture is written;
// at full size, the project holds 200 × 5,000,000 = 1 GB.
int pictureCount = 200;
std::size_t pictureSize = 5'000'000;

// One measurement of the work, in seconds: wall time and CPU time (user plus system).
struct Cost {
    double wall = 0;
    double cpu = 0;
};

// User plus system CPU time used so far by `who`: RUSAGE_SELF for this process, RUSAGE_CHILDREN
// for children already waited for. For example, 2 s and 500000 µs give 2.5.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall time and the CPU time of this process and its children.
Cost measure(const std::function<void()>& work) {
    // Children are included so that `cat` and `cp`, which std::system waits for, are charged to
    // the floor too; the difference between the two readings is the work's own share.
    double cpuBefore = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
    Cost cost;
    cost.wall = zeb::bench::seconds(work);
    cost.cpu = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    return cost;
}

// Disk blocks the files below the folders take. The file system's own count would also hold
// what other processes write meanwhile.
std::uint64_t allocatedBytes(const std::vector<fs::path>& folders) {
    std::uint64_t total = 0;
    for (const auto& folder : folders) {
        std::error_code error;
        // The error_code overloads end a folder's walk quietly instead of throwing, for example
        // when the cache folder does not exist yet or a file disappears while the sampler is
        // walking.
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            struct stat info{};
            // lstat counts a symbolic link as itself rather than as its target. st_blocks is in
            // 512-byte units, so this counts allocated space rather than length: 8 blocks are 4096
            // bytes.
            if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                total += static_cast<std::uint64_t>(info.st_blocks) * 512;
            }
        }
    }
    return total;
}

// The most disk the files below the folders take while the work runs, sampled every few
// milliseconds.
std::uint64_t peakDisk(const std::vector<fs::path>& folders, const std::function<void()>& work) {
    // Shared between the sampler thread and the thread running the work, hence atomic.
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> peak{0};
    std::thread sampler([&] {
        while (!done) {
            // Only the sampler writes `peak`, so reading it and then storing the maximum needs no
            // compare-exchange.
            peak = std::max<std::uint64_t>(peak, allocatedBytes(folders));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // The work runs on the calling thread, which serves the main queue. If the work ends before
    // the sampler's first pass, `peak` stays 0.
    work();
    done = true;
    sampler.join();
    return peak;
}

// Answers the project manager's requests for pictures from the map filled in by `main`. `at`
// throws for an unknown identifier, and the completion runs at once on the calling thread, in the
// set's sorted order.
class FileResolver : public zeb::PictureResolver {
public:
    void images(const std::set<std::string>& identifiers, Completion completion) override {
        std::vector<std::shared_ptr<zeb::Image>> found;
        for (const auto& identifier : identifiers) {
            found.push_back(pictures.at(identifier));
        }
        completion(found);
    }
    std::map<std::string, std::shared_ptr<zeb::Image>> pictures;
};

// The command goes through the shell, which expands the glob in the `cat` command. A non-zero
// status exits with 1 before the temporary folder is removed.
void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

} // namespace

int main(int argc, char** argv) {
    bool quick = zeb::bench::quickMode(argc, argv);
    if (quick) {
        pictureCount = 20;
        pictureSize = 500'000;
    }
    std::string pattern = (fs::temp_directory_path() / "zeb-projects-bench-XXXXXX").string();
    // g_mkdtemp replaces the XXXXXX in the buffer itself, so it is given the string's writable
    // data.
    fs::path root = g_mkdtemp(pattern.data());
    // Pictures keep what their headers say in the profile's cache folder.
    zeb::bench::setUpProfile(root.string());
    // Makes this thread the main queue, so that MainQueue::runUntil below serves the manager's
    // callbacks here.
    zeb::MainQueue::adoptCurrentThread();

    auto resolver = std::make_shared<FileResolver>();
    std::vector<std::string> ids;
    // The fixed seed gives the same bytes on every run.
    std::mt19937_64 random(7);
    fs::create_directories(root / "pictures");
    for (int index = 0; index < pictureCount; ++index) {
        // Random bytes: as incompressible as the JPEG files of a real project.
        std::string bytes(pictureSize, '\0');
        // Eight bytes per step; a tail shorter than eight would stay zero, but both sizes are
        // multiples of eight (625,000 and 62,500 steps).
        for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
            auto value = random();
            std::memcpy(bytes.data() + at, &value, 8);
        }
        auto path = root / "pictures" / ("IMG_" + std::to_string(1000 + index) + ".jpg");
        std::ofstream(path, std::ios::binary) << bytes;
        // The same identifier serves as the resolver's key and as the entry listed in the exported
        // project.
        ids.push_back("folder+" + path.string());
        resolver->pictures[ids.back()] = std::make_shared<zeb::RetainedImage>(ids.back(), path.string());
    }
    auto store = std::make_shared<zeb::RetainedImageSource>((root / "Retained Images").string());
    auto cacheFolder = (root / "cache/tmp").string();
    // The lambda gives the manager the "loadsave" folder under the temporary root.
    zeb::ProjectManager manager(resolver, store, [root] { return std::optional<std::string>(root / "loadsave"); },
                                cacheFolder);

    std::uint64_t extraDisk = 0, archiveSize = 0;
    bool failed = false;
    int pairs = zeb::bench::pairCount(quick);
    std::vector<double> exportCpu, catCpu, importCpu, cpCpu;
    int exported = 0, copied = 0;
    // Export round N writes export-N.prj and import round N reads it, so both passes must run the
    // same number of pairs.
    auto archiveOf = [&](int round) { return root / "out" / ("export-" + std::to_string(round) + ".prj"); };
    fs::create_directories(root / "out");
    auto exports = zeb::bench::alternate(
        pairs,
        [&] {
            // Incremented before the work so that the division below counts this round's archive
            // too.
            auto archive = archiveOf(exported++);
            Cost ours;
            // The archive's folder (where the archive is written before it replaces the
            // destination) and the cache folder.
            auto before = allocatedBytes({root / "out", cacheFolder});
            auto peak = peakDisk({root / "out", cacheFolder}, [&] {
                ours = measure([&] {
                    bool done = false;
                    // Both callbacks set `done`; a failure also sets `failed`, which makes `main`
                    // return 1.
                    manager.exportProject({"{}", "{}", ids, "Bench"}, archive.string(),
                                          [&](std::string) { done = true; },
                                          [&](zeb::ProjectError error) {
                                              std::fprintf(stderr, "export failed: %s\n", error.message.c_str());
                                              failed = done = true;
                                          });
                    // Serves the main queue until `done` is true, with 600 passed as the limit.
                    zeb::MainQueue::runUntil([&] { return done; }, 600);
                });
            });
            // max(peak, before) keeps the unsigned subtraction from wrapping when the peak was
            // never sampled. For example, 1.0 GB before and 2.1 GB at the peak give 1.1 GB. The
            // new archive itself lands in "out", so using exactly one archive's size gives a ratio
            // of 1.
            extraDisk = std::max(extraDisk, std::max(peak, before) - before);
            // "out" holds every archive exported so far, so dividing by their count averages them:
            // three archives taking 3.03 GB give 1.01 GB.
            archiveSize = allocatedBytes({root / "out"}) / exported;
            exportCpu.push_back(ours.cpu);
            return ours.wall;
        },
        [&] {
            auto joined = root / ("cat-" + std::to_string(copied++));
            // Only the concatenation is timed; the joined file is removed afterwards so that the
            // rounds do not pile up on disk.
            auto floor = measure([&] { run("cat " + quoted(root) + "/pictures/* > " + quoted(joined)); });
            fs::remove(joined);
            catCpu.push_back(floor.cpu);
            return floor.wall;
        });
    int imported = 0;
    // Restarts the round numbers for the copies of the import pass.
    copied = 0;
    auto imports = zeb::bench::alternate(
        pairs,
        [&] {
            int round = imported++;
            auto cost = measure([&] {
                bool done = false;
                manager.importProject(archiveOf(round).string(), "round" + std::to_string(round),
                                      [&](zeb::ProjectImportResponse) { done = true; },
                                      [&](zeb::ProjectError error) {
                                          std::fprintf(stderr, "import failed: %s\n", error.message.c_str());
                                          failed = done = true;
                                      });
                zeb::MainQueue::runUntil([&] { return done; }, 600);
            });
            // Outside the measurement: drops this round's imported images and its archive.
            fs::remove_all(root / "Retained Images" / ("round" + std::to_string(round)));
            fs::remove(archiveOf(round));
            importCpu.push_back(cost.cpu);
            return cost.wall;
        },
        [&] {
            auto copy = root / ("cp-" + std::to_string(copied++));
            // The destination is new each round, so `cp -r` creates it as a copy of the folder.
            auto floor = measure([&] { run("cp -r " + quoted(root / "pictures") + " " + quoted(copy)); });
            fs::remove_all(copy);
            cpCpu.push_back(floor.cpu);
            return floor.wall;
        });
    // A cache folder that was never created counts as empty.
    bool cacheEmpty = !fs::exists(cacheFolder) || fs::is_empty(cacheFolder);
    {
        zeb::bench::Report report("project of " + std::to_string(pictureCount) + " pictures of " +
                                  std::to_string(pictureSize) + " bytes: wall time, medians of alternating pairs");
        report.compare("export", "s", "cat", exports, zeb::bench::atMost(1.3));
        report.compare("import", "s", "cp", imports, zeb::bench::atMost(1.3));
        report.info("  export CPU", "s", exportCpu);
        report.info("  cat CPU", "s", catCpu);
        report.info("  import CPU", "s", importCpu);
        report.info("  cp CPU", "s", cpCpu);
        // Guards against dividing by zero when no archive space was measured.
        report.value("extra disk during the export / archive", "", {archiveSize ? double(extraDisk) / archiveSize : 0},
                     zeb::bench::atMost(1.0));
        report.value("cache folder afterwards not empty", "", {cacheEmpty ? 0.0 : 1.0}, zeb::bench::atMost(0));
    }
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing at exit.
    fs::remove_all(root, ignored);
    // Exits with 1 when an export or import failed or the cache folder kept files.
    return failed || !cacheEmpty ? 1 : 0;
}
