// Phone HEIF pictures to 400 px against libvips' own thumbnail of the same files, timed in the
// same process in alternating pairs: one at a time, and 48 at once (ours through the render
// pool, libvips' on as many threads as there are cores). The phone-like file is written by
// heif-enc as phones write theirs: 4032x3024 with a 320-pixel thumbnail. `--quick` takes fewer
// pairs and a burst of 6 (the test run).
#include "../BenchProfile.h"
#include "../Report.h"
#include "PictureFixtures.h"
#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"
#include "pictures/model/Image.h"
#include "pictures/render/ImageRenderer.h"
#include "pictures/render/VipsRuntime.h"

#include <glib.h>
#include <unistd.h>
#include <vips/vips.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

using zeb::bench::seconds;

namespace {

namespace fs = std::filesystem;
using namespace zeb;

using test::FileImage;

std::string makePhoneHeic(const std::string& folder) {
    VipsImage* noise = nullptr;
    VipsImage* picture = nullptr;
    auto jpeg = folder + "/phone.jpg";
    if (vips_gaussnoise(&noise, 4032, 3024, "mean", 128.0, "sigma", 40.0, nullptr) != 0 ||
        vips_cast_uchar(noise, &picture, nullptr) != 0 || vips_jpegsave(picture, jpeg.c_str(), nullptr) != 0) {
        std::fprintf(stderr, "cannot make the picture: %s\n", vips_error_buffer());
        std::exit(1);
    }
    g_object_unref(noise);
    g_object_unref(picture);
    auto heic = folder + "/phone.heic";
    auto command = "heif-enc -q 60 -t 320 -o '" + heic + "' '" + jpeg + "'";
    gint status = -1;
    if (!g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) ||
        !g_spawn_check_wait_status(status, nullptr)) {
        std::fprintf(stderr, "heif-enc failed\n");
        std::exit(1);
    }
    return heic;
}

void libvipsThumbnail(const std::string& source, const std::string& destination) {
    VipsImage* out = nullptr;
    if (vips_thumbnail(source.c_str(), &out, 400, "height", 400, nullptr) != 0 ||
        vips_jpegsave(out, destination.c_str(), "Q", 95, nullptr) != 0) {
        std::fprintf(stderr, "libvips failed: %s\n", vips_error_buffer());
        std::exit(1);
    }
    g_object_unref(out);
}

double oursAtOnce(const std::string& source, int count, int round) {
    std::vector<std::shared_ptr<FileImage>> images;
    for (int i = 0; i < count; ++i) {
        images.push_back(std::make_shared<FileImage>("burst" + std::to_string(round) + "-" + std::to_string(i), source));
    }
    return seconds([&] {
        std::vector<std::promise<void>> done(count);
        for (int i = 0; i < count; ++i) {
            images[i]->rendition(400, false, false, [&done, i](const PictureResult<std::string>& result) {
                if (!result) {
                    std::exit(1);
                }
                done[i].set_value();
            });
        }
        for (auto& one : done) {
            one.get_future().wait();
        }
    });
}

double libvipsAtOnce(const std::string& source, const std::string& folder, int count, int round) {
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return seconds([&] {
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < cores; ++t) {
            threads.emplace_back([&] {
                for (int i = next++; i < count; i = next++) {
                    libvipsThumbnail(source, folder + "/vips" + std::to_string(round) + "-" + std::to_string(i) + ".jpg");
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    bool quick = bench::quickMode(argc, argv);
    // A full decode takes seconds on two cores: the quick run times a smaller burst.
    int pairs = bench::pairCount(quick, 15);
    int burstPairs = quick ? 1 : 5;
    int burst = quick ? 6 : 48;
    auto folder = (fs::temp_directory_path() / ("zeb-heif-bench-" + std::to_string(getpid()))).string();
    bench::setUpProfile(folder);
    VipsRuntime::start();
    auto heic = makePhoneHeic(folder);

    int round = 0;
    auto single = bench::alternate(
        pairs,
        [&] {
            auto destination = folder + "/ours" + std::to_string(round) + ".jpg";
            return 1e3 * seconds([&] {
                if (ImageRenderer::render(heic, destination, false, 400)) {
                    std::exit(1);
                }
            });
        },
        [&] { return 1e3 * seconds([&] { libvipsThumbnail(heic, folder + "/theirs" + std::to_string(round++) + ".jpg"); }); });
    // Each side names its renditions by its own round, so no burst finds the last one's in the cache.
    int oursRound = 0;
    int theirsRound = 0;
    auto atOnce = bench::alternate(
        burstPairs, [&] { return oursAtOnce(heic, burst, oursRound++); },
        [&] { return libvipsAtOnce(heic, folder, burst, theirsRound++); });
    {
        bench::Report report("Phone HEIC");
        report.compare("phone HEIC to 400 px", "ms", "libvips thumbnail", single, bench::atMost(1.15));
        report.compare(std::to_string(burst) + " phone HEIC at once, last one done", "s", "libvips thumbnail", atOnce,
                       bench::atMost(1.15));
    }
    fs::remove_all(folder);
    return 0;
}
