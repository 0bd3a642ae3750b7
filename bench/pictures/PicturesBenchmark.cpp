// Renditions against libvips's own thumbnail operation writing the same file in the same process
// and thread, a burst of 200 renditions against the ideal of one render times 200 over the
// cores, the answer for a cached rendition, and the retained-store lookup in a store of 10,000
// files.
#include "../BenchProfile.h"
#include "../Report.h"
#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"
#include "core/files/Hashing.h"
#include "pictures/model/Image.h"
#include "pictures/render/ImageRenderer.h"
#include "pictures/render/RenderPool.h"
#include "pictures/retained/RetainedImageSource.h"
#include "pictures/render/VipsRuntime.h"

#include <vips/vips.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace zeb::bench;

namespace {

namespace fs = std::filesystem;
using namespace zeb;

// Defaults for the full run; `main` keeps them unless `--quick` is given, which shrinks the burst
// to 16, the lookups to 200 and the retained store to 10 contexts.
struct Settings {
    bool quick = false;
    int pairs = 7;
    int burst = 200;
    int lookups = 2000;
    int contexts = 100; // of 100 files each in the retained store
};

// An `Image` that answers with the identifier and path it was built with, so each caller picks the
// identifier under which renditions of that path are made.
class FileImage : public Image {
public:
    FileImage(std::string identifier, std::string path) : identifier_(std::move(identifier)), path_(std::move(path)) {}
    std::string identifier() const override { return identifier_; }
    std::optional<std::string> url() const override { return path_; }

private:
    std::string identifier_;
    std::string path_;
};

// Returns the number after the first line of /proc/self/status that starts with `key`, or 0 if
// none does; `stod` skips the spaces and stops at the unit, so "VmRSS:   204800 kB" gives 204800
// (kB), which callers divide by 1024 to get 200 MB.
double statusValue(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // `rfind` from position 0 matches only at the start, so this is a prefix test.
        if (line.rfind(key, 0) == 0) {
            return std::stod(line.substr(std::string(key).size()));
        }
    }
    return 0;
}

// A photo-like picture: smooth noise in three bands, so JPEG sizes are realistic.
void makePicture(const std::string& path, int width, int height, bool alpha) {
    // Every handle starts null so the cleanup loop below can unref just what was made, including
    // `planes[3]`, which stays null without alpha.
    VipsImage *noise = nullptr, *scaled = nullptr, *cast = nullptr, *bands = nullptr;
    VipsImage* planes[4] = {};
    int count = alpha ? 4 : 3;
    for (int i = 0; i < count; ++i) {
        // Each band gets its own cell size (128, 192, 256, 320 px) and seed, so the bands differ
        // and the picture is coloured rather than grey.
        vips_perlin(&planes[i], width, height, "cell_size", 128 + 64 * i, "seed", i, nullptr);
    }
    vips_bandjoin(planes, &noise, count, nullptr);
    // Scales the float noise by 127 and shifts it by 128 so it sits around mid-grey before the
    // cast to bytes.
    vips_linear1(noise, &scaled, 127.0, 128.0, nullptr);
    vips_cast_uchar(scaled, &cast, nullptr);
    // Tags the three or four byte bands as sRGB so the savers write a colour file.
    vips_copy(cast, &bands, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    int failed = fs::path(path).extension() == ".png" ? vips_pngsave(bands, path.c_str(), nullptr)
                                                       : vips_jpegsave(bands, path.c_str(), "Q", 92, nullptr);
    for (auto* image : {noise, scaled, cast, bands, planes[0], planes[1], planes[2], planes[3]}) {
        if (image) {
            g_object_unref(image);
        }
    }
    // The save result is checked only after every image is released, so the exit happens after
    // cleanup.
    if (failed) {
        std::fprintf(stderr, "cannot make %s: %s\n", path.c_str(), vips_error_buffer());
        std::exit(1);
    }
}

// libvips's own thumbnail of the same size into the same kind of file: what the render costs
// without anything of ours around it.
void vipsThumbnail(const std::string& source, const std::string& destination, std::int64_t size, bool png) {
    // The unscaled case becomes a 100000-pixel bound which, with `VIPS_SIZE_DOWN`, never enlarges:
    // a 6000x4000 JPEG stays 6000x4000.
    int longest = size == ImageRenderer::unscaledSize ? 100000 : static_cast<int>(size);
    VipsImage* thumbnail = nullptr;
    int failed = vips_thumbnail(source.c_str(), &thumbnail, longest, "height", longest, "size", VIPS_SIZE_DOWN,
                                nullptr);
    if (!failed) {
        failed = png ? vips_pngsave(thumbnail, destination.c_str(), nullptr)
                     : vips_jpegsave(thumbnail, destination.c_str(), "Q", 95, nullptr);
        g_object_unref(thumbnail);
    }
    if (failed) {
        std::fprintf(stderr, "vips_thumbnail failed: %s\n", vips_error_buffer());
        std::exit(1);
    }
}

void compareRender(Report& report, const Settings& settings, const std::string& name, const std::string& source,
                   const std::string& work, std::int64_t size, bool png) {
    auto extension = png ? ".png" : ".jpg";
    // Only the second lambda advances `round`, so both sides of a pair write files with the same
    // number and the next pair writes new ones.
    int round = 0;
    auto pairs = alternate(
        settings.pairs,
        [&] {
            auto destination = work + "/ours-" + std::to_string(round) + extension;
            return 1e3 * seconds([&] {
                // `render` returns a failure only when it fails; an empty result means the file
                // was written.
                if (auto failure = ImageRenderer::render(source, destination, png, size)) {
                    std::fprintf(stderr, "render failed: %s\n", failure->description.c_str());
                    std::exit(1);
                }
            });
        },
        [&] {
            auto destination = work + "/theirs-" + std::to_string(round++) + extension;
            return 1e3 * seconds([&] { vipsThumbnail(source, destination, size, png); });
        });
    report.compare(name, "ms", "vips_thumbnail", pairs, atMost(1.15));
}

// The outcome of one burst: its wall time in seconds, and the highest thread count seen with the
// names behind it.
struct BurstRun {
    double wall = 0;
    double peakThreads = 0;
    std::map<std::string, int> namesAtPeak; // thread names and how many of each
};

// The names of this process's threads, counted.
std::map<std::string, int> threadNames() {
    std::map<std::string, int> names;
    std::error_code error;
    // The error-code overloads end the walk on the first error instead of throwing.
    for (fs::directory_iterator it("/proc/self/task", error), end; !error && it != end; it.increment(error)) {
        std::string name;
        // Each task's `comm` holds its thread name, so threads of one pool with the same name are
        // counted together.
        std::getline(std::ifstream(it->path() / "comm"), name);
        ++names[name];
    }
    return names;
}

// One burst of renditions of new pictures (hard links under new names, so nothing is cached),
// with the most threads the process had meanwhile.
BurstRun burstOnce(const std::string& source, const std::string& work, int count, int round) {
    std::vector<std::shared_ptr<Image>> images;
    for (int i = 0; i < count; ++i) {
        // The round in the name keeps paths unique across bursts, since `create_hard_link` throws
        // if the path already exists.
        auto path = work + "/burst-" + std::to_string(round) + "-" + std::to_string(i) + ".jpg";
        fs::create_hard_link(source, path);
        images.push_back(std::make_shared<FileImage>("burst" + std::to_string(round) + "-" + std::to_string(i), path));
    }
    std::atomic<bool> running{true};
    BurstRun run;
    // Polls every 2 ms while the burst runs; `run` is read only after `join`, so the sampler's
    // writes are complete by then.
    std::thread sampler([&] {
        while (running) {
            double threads = statusValue("Threads:") - 1; // without the sampler
            if (threads > run.peakThreads) {
                run.peakThreads = threads;
                run.namesAtPeak = threadNames();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Whichever callback brings the count to zero fulfils the promise once, whatever thread it
    // runs on.
    std::atomic<int> left{count};
    std::promise<void> done;
    run.wall = seconds([&] {
        for (auto& image : images) {
            image->rendition(400, true, false, [&](const PictureResult<std::string>& result) {
                if (!result) {
                    std::fprintf(stderr, "burst render failed: %s\n", result.error().description.c_str());
                    std::exit(1);
                }
                if (--left == 0) {
                    done.set_value();
                }
            });
        }
        done.get_future().wait();
    });
    // The sampler stops only after the wall time is taken, so its shutdown is not counted in the
    // burst.
    running = false;
    sampler.join();
    return run;
}

// Each pair: the ideal of the burst (one render alone, times the burst over the cores) and the
// burst itself.
void burst(Report& report, const Settings& settings, const std::string& source, const std::string& work) {
    // `hardware_concurrency` may return 0, so at least one core is assumed.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Writing 5 to clear_refs resets the process's peak resident size (VmHWM) to its current size,
    // so the peak read below covers only what follows.
    std::ofstream("/proc/self/clear_refs") << "5";
    double residentBefore = statusValue("VmRSS:") / 1024.0;
    std::vector<double> threads;
    std::map<std::string, int> namesAtPeak;
    int round = 0;
    auto pairs = alternate(
        settings.pairs,
        [&] {
            auto run = burstOnce(source, work, settings.burst, round++);
            threads.push_back(run.peakThreads);
            // `threads` already holds this run, so `>=` is true only for a new highest count or a
            // tie, and a tie keeps the later run's names.
            if (run.peakThreads >= *std::max_element(threads.begin(), threads.end())) {
                namesAtPeak = run.namesAtPeak;
            }
            return run.wall;
        },
        [&] {
            auto single = work + "/single-" + std::to_string(round) + ".jpg";
            // The ideal is one render spread evenly over the cores: 0.08 s for one, a burst of 200
            // and 8 cores give 0.08 × 200 / 8 = 2 s.
            return seconds([&] { ImageRenderer::render(source, single, false, 400); }) * settings.burst / cores;
        });
    report.compare(std::to_string(settings.burst) + " renditions at once", "s", "ideal pool", pairs, atMost(1.1));
    // Allows the cores plus four threads beyond them.
    report.value("  peak threads meanwhile", "", threads, atMost(cores + 4));
    std::printf("    threads at the peak (with the sampler):");
    for (const auto& [name, count] : namesAtPeak) {
        std::printf(" %s x%d", name.c_str(), count);
    }
    std::printf("\n");
    // VmHWM is in kB and, after the reset above, is the peak since the bursts began.
    report.value("  peak memory", "MB", {statusValue("VmHWM:") / 1024.0}, atMost(400));
    report.info("  resident before the bursts", "MB", {residentBefore});
}

// The first rendition is awaited so that every timed call after it finds it cached.
void cachedAnswer(Report& report, const Settings& settings, const std::string& source) {
    auto image = std::make_shared<FileImage>("cached", source);
    std::promise<void> first;
    image->rendition(400, true, false, [&](const PictureResult<std::string>&) { first.set_value(); });
    first.get_future().wait();
    std::vector<double> times;
    for (int i = 0; i < settings.lookups; ++i) {
        // Only the `rendition` call itself is timed; its callback is not waited for.
        times.push_back(1e3 * seconds([&] {
            image->rendition(400, true, false, [](const PictureResult<std::string>& result) {
                if (!result) {
                    std::exit(1);
                }
            });
        }));
    }
    report.value("cached rendition found again", "ms", {median(times)}, below(0.2));
}

// Builds `contexts` folders of 100 files each, every file named by the hashed key of its
// identifier (100 contexts give 10,000 files), then times lookups by identifier.
void retainedLookup(Report& report, const Settings& settings, const std::string& root) {
    auto base = root + "/retained";
    std::vector<std::string> identifiers;
    for (int context = 0; context < settings.contexts; ++context) {
        auto folder = base + "/context" + std::to_string(context);
        fs::create_directories(folder);
        for (int i = 0; i < 100; ++i) {
            auto identifier = "ZEFileSystemSourcePrefix+10+1.0+B+" + std::to_string(context) + "/" + std::to_string(i);
            std::ofstream(folder + "/" + hashedKey(identifier)) << "x";
            identifiers.push_back(identifier);
        }
    }
    RetainedImageSource store(base);
    // The first lookup is timed apart from the rest, since it builds the store's index.
    double firstLookup = seconds([&] { store.imageURL(identifiers[0]); });
    // A fixed seed gives the same sequence of identifiers on every run.
    std::mt19937 random(7);
    std::vector<double> times;
    for (int i = 0; i < settings.lookups; ++i) {
        const auto& identifier = identifiers[random() % identifiers.size()];
        times.push_back(1e3 * seconds([&] {
            // A lookup that finds nothing ends the run, so every timed lookup is a hit.
            if (!store.imageURL(identifier)) {
                std::exit(1);
            }
        }));
    }
    report.value("retained lookup, " + std::to_string(identifiers.size()) + " files", "ms", {median(times)},
                 below(0.2));
    report.info("  index built by the first lookup", "ms", {firstLookup * 1e3});
}

} // namespace

int main(int argc, char** argv) {
    // Line buffering makes each printed line appear at once, also when stdout is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Settings settings;
    settings.quick = quickMode(argc, argv);
    settings.pairs = pairCount(settings.quick, 7);
    if (settings.quick) {
        settings.burst = 16;
        settings.lookups = 200;
        settings.contexts = 10;
    }
    // The process id keeps concurrent runs from sharing a folder.
    auto root = fs::temp_directory_path() / ("zeb-pictures-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    bench::setUpProfile(root.string());
    VipsRuntime::start();
    auto work = root.string() + "/work";
    fs::create_directories(work);

    auto jpeg = work + "/photo.jpg";
    auto png = work + "/alpha.png";
    // The quick run makes smaller pictures; the report title says so.
    if (settings.quick) {
        makePicture(jpeg, 1200, 800, false);
        makePicture(png, 600, 400, true);
    } else {
        makePicture(jpeg, 6000, 4000, false);
        makePicture(png, 3000, 2000, true);
    }
    {
        Report report(std::string("pictures") + (settings.quick ? " (quick: small pictures)" : "") +
                      ": medians of alternating pairs, [lowest-highest ratio of a pair]");
        compareRender(report, settings, "24 MP JPEG to 400 px", jpeg, work, 400, false);
        compareRender(report, settings, "24 MP JPEG unscaled", jpeg, work, ImageRenderer::unscaledSize, false);
        compareRender(report, settings, "6 MP PNG with alpha to 400 px PNG", png, work, 400, true);
        burst(report, settings, jpeg, work);
        cachedAnswer(report, settings, jpeg);
        retainedLookup(report, settings, root.string());
    }
    // Passing an error code makes a failed removal be ignored rather than thrown at exit.
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
