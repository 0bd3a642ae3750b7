// Renditions against Debian's vipsthumbnail run in the same benchmark, a burst of 200 renditions
// against the ideal of one render times 200 over the cores, the answer for a cached rendition,
// and the retained-store lookup in a store of 10,000 files.
#include "../BenchProfile.h"
#include "../Measure.h"
#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"
#include "core/Hashing.h"
#include "pictures/Image.h"
#include "pictures/ImageRenderer.h"
#include "pictures/RenderPool.h"
#include "pictures/RetainedImageSource.h"
#include "pictures/VipsRuntime.h"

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
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

using zeb::bench::median;
using zeb::bench::seconds;

namespace {

namespace fs = std::filesystem;
using namespace zeb;

constexpr int kRounds = 10;
constexpr int kBurst = 200;

class FileImage : public Image {
public:
    FileImage(std::string identifier, std::string path) : identifier_(std::move(identifier)), path_(std::move(path)) {}
    std::string identifier() const override { return identifier_; }
    std::optional<std::string> url() const override { return path_; }

private:
    std::string identifier_;
    std::string path_;
};

double statusValue(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stod(line.substr(std::string(key).size()));
        }
    }
    return 0;
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// A photo-like picture: smooth noise in three bands, so JPEG sizes are realistic.
void makePicture(const std::string& path, int width, int height, bool alpha) {
    VipsImage *noise = nullptr, *scaled = nullptr, *cast = nullptr, *bands = nullptr;
    VipsImage* planes[4] = {};
    int count = alpha ? 4 : 3;
    for (int i = 0; i < count; ++i) {
        vips_perlin(&planes[i], width, height, "cell_size", 128 + 64 * i, "seed", i, nullptr);
    }
    vips_bandjoin(planes, &noise, count, nullptr);
    vips_linear1(noise, &scaled, 127.0, 128.0, nullptr);
    vips_cast_uchar(scaled, &cast, nullptr);
    vips_copy(cast, &bands, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    int failed = fs::path(path).extension() == ".png" ? vips_pngsave(bands, path.c_str(), nullptr)
                                                       : vips_jpegsave(bands, path.c_str(), "Q", 92, nullptr);
    for (auto* image : {noise, scaled, cast, bands, planes[0], planes[1], planes[2], planes[3]}) {
        if (image) {
            g_object_unref(image);
        }
    }
    if (failed) {
        std::fprintf(stderr, "cannot make %s: %s\n", path.c_str(), vips_error_buffer());
        std::exit(1);
    }
}

struct Comparison {
    double ours;
    double baseline;
};

// Our in-process render against vipsthumbnail with the same size and output; the baseline's
// process start is measured on a tiny picture and taken off.
Comparison compareRender(const std::string& vipsthumbnail, const std::string& source, const std::string& work,
                         std::int64_t size, bool png, double startup) {
    std::vector<double> ours, theirs;
    auto extension = png ? ".png" : ".jpg";
    auto format = png ? std::string(extension) : std::string(extension) + "[Q=95]";
    auto sizeText = size == ImageRenderer::unscaledSize ? std::string("\"100000x100000>\"") : std::to_string(size);
    for (int i = 0; i < kRounds; ++i) {
        auto destination = work + "/ours-" + std::to_string(i) + extension;
        ours.push_back(seconds([&] {
            if (auto failure = ImageRenderer::render(source, destination, png, size)) {
                std::fprintf(stderr, "render failed: %s\n", failure->description.c_str());
                std::exit(1);
            }
        }));
        auto command = vipsthumbnail + " " + source + " --size " + sizeText + " -o " + work + "/theirs-" +
                       std::to_string(i) + format;
        theirs.push_back(seconds([&] { run(command); }) - startup);
    }
    return {median(ours), median(theirs)};
}

void report(const char* what, const Comparison& c, double goal) {
    std::printf("%-40s ours %8.1f ms   vipsthumbnail %8.1f ms   ratio %.2f (goal <= %.2f)\n", what, c.ours * 1e3,
                c.baseline * 1e3, c.ours / c.baseline, goal);
}

void burst(const std::string& source, const std::string& work) {
    // One render alone, for the ideal of the burst.
    double single = median({seconds([&] { ImageRenderer::render(source, work + "/single1.jpg", false, 400); }),
                            seconds([&] { ImageRenderer::render(source, work + "/single2.jpg", false, 400); }),
                            seconds([&] { ImageRenderer::render(source, work + "/single3.jpg", false, 400); })});
    std::vector<std::shared_ptr<Image>> images;
    for (int i = 0; i < kBurst; ++i) {
        auto path = work + "/burst-" + std::to_string(i) + ".jpg";
        fs::create_hard_link(source, path);
        images.push_back(std::make_shared<FileImage>("burst" + std::to_string(i), path));
    }
    std::ofstream("/proc/self/clear_refs") << "5";
    double residentBefore = statusValue("VmRSS:") / 1024.0;
    std::atomic<bool> running{true};
    double peakThreads = 0;
    std::thread sampler([&] {
        while (running) {
            peakThreads = std::max(peakThreads, statusValue("Threads:") - 1); // without the sampler
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::atomic<int> left{kBurst};
    std::promise<void> done;
    double wall = seconds([&] {
        for (auto& image : images) {
            image->rendition(400, true, false, [&](const PictureResult<std::string>& result) {
                if (!result) {
                    std::fprintf(stderr, "burst render failed: %s\n", result.error().description.c_str());
                }
                if (--left == 0) {
                    done.set_value();
                }
            });
        }
        done.get_future().wait();
    });
    running = false;
    sampler.join();
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    double ideal = single * kBurst / cores;
    std::printf("200 renditions at once: wall %.2f s, ideal %.2f s (one render %.1f ms x 200 / %u cores), ratio %.2f "
                "(goal <= 1.10)\n",
                wall, ideal, single * 1e3, cores, wall / ideal);
    std::printf("  peak memory %.0f MB (resident before %.0f MB; goal <= 400), peak threads %.0f (goal <= %u)\n",
                statusValue("VmHWM:") / 1024.0, residentBefore, peakThreads, cores + 4);
}

void cachedAnswer(const std::string& source) {
    auto image = std::make_shared<FileImage>("cached", source);
    std::promise<void> first;
    image->rendition(400, true, false, [&](const PictureResult<std::string>&) { first.set_value(); });
    first.get_future().wait();
    std::vector<double> times;
    for (int i = 0; i < 2000; ++i) {
        times.push_back(seconds([&] {
            image->rendition(400, true, false, [](const PictureResult<std::string>& result) {
                if (!result) {
                    std::exit(1);
                }
            });
        }));
    }
    std::printf("cached rendition found again: median %.3f ms (goal < 0.2)\n", median(times) * 1e3);
}

void retainedLookup(const std::string& root) {
    auto base = root + "/retained";
    std::vector<std::string> identifiers;
    for (int context = 0; context < 100; ++context) {
        auto folder = base + "/context" + std::to_string(context);
        fs::create_directories(folder);
        for (int i = 0; i < 100; ++i) {
            auto identifier = "ZEFileSystemSourcePrefix+10+1.0+B+" + std::to_string(context) + "/" + std::to_string(i);
            std::ofstream(folder + "/" + hashedKey(identifier)) << "x";
            identifiers.push_back(identifier);
        }
    }
    RetainedImageSource store(base);
    double firstLookup = seconds([&] { store.imageURL(identifiers[0]); });
    std::mt19937 random(7);
    std::vector<double> times;
    for (int i = 0; i < 2000; ++i) {
        const auto& identifier = identifiers[random() % identifiers.size()];
        times.push_back(seconds([&] {
            if (!store.imageURL(identifier)) {
                std::exit(1);
            }
        }));
    }
    std::printf("retained lookup, 10,000 files in 100 contexts: median %.3f ms (goal < 0.2); index built by the "
                "first lookup in %.1f ms\n",
                median(times) * 1e3, firstLookup * 1e3);
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    run(std::string(ZEB_FETCH_VIPS_TOOLS) + " " + ZEB_VIPS_TOOLS_CACHE);
    std::string vipsthumbnail = std::string(ZEB_VIPS_TOOLS_CACHE) + "/usr/bin/vipsthumbnail";
    auto root = fs::temp_directory_path() / ("zeb-pictures-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    bench::setUpProfile(root.string());
    VipsRuntime::start();
    auto work = root.string() + "/work";
    fs::create_directories(work);

    std::printf("making pictures...\n");
    auto jpeg = work + "/24mp.jpg";
    makePicture(jpeg, 6000, 4000, false);
    auto png = work + "/6mp.png";
    makePicture(png, 3000, 2000, true);
    auto tiny = work + "/tiny.jpg";
    makePicture(tiny, 16, 16, false);
    std::vector<double> startups;
    for (int i = 0; i < kRounds; ++i) {
        startups.push_back(seconds([&] { run(vipsthumbnail + " " + tiny + " --size 8 -o " + work + "/t.jpg"); }));
    }
    double startup = median(startups);
    std::printf("vipsthumbnail process start (taken off its times): %.1f ms\n", startup * 1e3);

    report("24 MP JPEG to 400 px", compareRender(vipsthumbnail, jpeg, work, 400, false, startup), 1.15);
    report("24 MP JPEG unscaled", compareRender(vipsthumbnail, jpeg, work, ImageRenderer::unscaledSize, false, startup),
           1.15);
    report("6 MP PNG with alpha to 400 px PNG", compareRender(vipsthumbnail, png, work, 400, true, startup), 1.15);
    burst(jpeg, work);
    cachedAnswer(jpeg);
    retainedLookup(root.string());
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
