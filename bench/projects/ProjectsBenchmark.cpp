// Exporting a project of 200 pictures of 5 MB into its archive against `zip -0 -r -q` on the
// same files, and importing that archive against `unzip -q`, measured in the same run (wall
// and CPU time, medians of three rounds); the extra disk taken during the export against the
// archive's size; and the cache folder, which must be empty afterwards.
#include "../Measure.h"

#include "core/MainQueue.h"
#include "pictures/RetainedImage.h"
#include "pictures/RetainedImageSource.h"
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

constexpr int kPictureCount = 200;
constexpr std::size_t kPictureSize = 5'000'000;
constexpr int kRounds = 3;

struct Cost {
    double wall = 0;
    double cpu = 0;
};

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall time and the CPU time of this process and its children.
Cost measure(const std::function<void()>& work) {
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
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            struct stat info{};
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
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> peak{0};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max<std::uint64_t>(peak, allocatedBytes(folders));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    work();
    done = true;
    sampler.join();
    return peak;
}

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

int main() {
    std::string pattern = (fs::temp_directory_path() / "zeb-projects-bench-XXXXXX").string();
    fs::path root = g_mkdtemp(pattern.data());
    g_setenv("XDG_CACHE_HOME", (root / "cache").c_str(), TRUE);
    zeb::MainQueue::adoptCurrentThread();

    auto resolver = std::make_shared<FileResolver>();
    std::vector<std::string> ids;
    std::mt19937_64 random(7);
    fs::create_directories(root / "pictures");
    for (int index = 0; index < kPictureCount; ++index) {
        // Random bytes: as incompressible as the JPEG files of a real project.
        std::string bytes(kPictureSize, '\0');
        for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
            auto value = random();
            std::memcpy(bytes.data() + at, &value, 8);
        }
        auto path = root / "pictures" / ("IMG_" + std::to_string(1000 + index) + ".jpg");
        std::ofstream(path, std::ios::binary) << bytes;
        ids.push_back("folder+" + path.string());
        resolver->pictures[ids.back()] = std::make_shared<zeb::RetainedImage>(ids.back(), path.string());
    }
    auto store = std::make_shared<zeb::RetainedImageSource>((root / "Retained Images").string());
    auto cacheFolder = (root / "cache/tmp").string();
    zeb::ProjectManager manager(resolver, store, [root] { return std::optional<std::string>(root / "loadsave"); },
                                cacheFolder);

    std::vector<double> exportWall, exportCpu, zipWall, zipCpu, importWall, importCpu, unzipWall, unzipCpu;
    std::uint64_t extraDisk = 0, archiveSize = 0;
    bool failed = false;
    for (int round = 0; round < kRounds; ++round) {
        fs::create_directories(root / "out");
        auto archive = root / "out" / ("export-" + std::to_string(round) + ".prj");
        auto zipped = root / ("zip-" + std::to_string(round) + ".zip");
        Cost ours;
        // The archive's folder (where the archive is written before it replaces the destination)
        // and the cache folder.
        extraDisk = std::max(extraDisk, peakDisk({root / "out", cacheFolder}, [&] {
            ours = measure([&] {
                bool done = false;
                manager.exportProject({"{}", "{}", ids, "Bench"}, archive.string(), [&](std::string) { done = true; },
                                      [&](zeb::ProjectError error) {
                                          std::fprintf(stderr, "export failed: %s\n", error.message.c_str());
                                          failed = done = true;
                                      });
                zeb::MainQueue::runUntil([&] { return done; }, 600);
            });
        }));
        archiveSize = allocatedBytes({root / "out"});
        auto baseline = measure([&] { run("cd " + quoted(root) + " && zip -0 -r -q " + quoted(zipped) + " pictures"); });
        exportWall.push_back(ours.wall / baseline.wall);
        exportCpu.push_back(ours.cpu / baseline.cpu);

        auto unzipped = root / ("unzip-" + std::to_string(round));
        auto imported = measure([&] {
            bool done = false;
            manager.importProject(archive.string(), "round" + std::to_string(round),
                                  [&](zeb::ProjectImportResponse) { done = true; },
                                  [&](zeb::ProjectError error) {
                                      std::fprintf(stderr, "import failed: %s\n", error.message.c_str());
                                      failed = done = true;
                                  });
            zeb::MainQueue::runUntil([&] { return done; }, 600);
        });
        auto unpacked = measure([&] { run("unzip -q " + quoted(archive) + " -d " + quoted(unzipped)); });
        importWall.push_back(imported.wall / unpacked.wall);
        importCpu.push_back(imported.cpu / unpacked.cpu);
        fs::remove(archive);
        fs::remove(zipped);
        fs::remove_all(unzipped);
        fs::remove_all(root / "Retained Images" / ("round" + std::to_string(round)));
    }
    bool cacheEmpty = !fs::exists(cacheFolder) || fs::is_empty(cacheFolder);
    std::printf("export of %d pictures of %zu bytes, against zip -0 -r -q: wall %.2fx, CPU %.2fx (goal at most 1.0x)\n",
                kPictureCount, kPictureSize, median(exportWall), median(exportCpu));
    std::printf("extra disk during the export: %.1f MB for an archive taking %.1f MB (goal at most the archive)\n",
                extraDisk / 1e6, archiveSize / 1e6);
    std::printf("import of that archive, against unzip -q: wall %.2fx, CPU %.2fx (goal at most 1.0x)\n",
                median(importWall), median(importCpu));
    std::printf("cache folder afterwards: %s\n", cacheEmpty ? "empty" : "NOT EMPTY");
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return failed || !cacheEmpty ? 1 : 0;
}
