// Phone HEIF pictures to 400 px against libvips' own thumbnail of the same files, timed in the
// same process in alternating pairs: one at a time, and 48 at once (ours through the render
// pool, libvips' on as many threads as there are cores). The phone-like file is written by
// heif-enc as phones write theirs: 4032x3024 with a 320-pixel thumbnail. `--quick` takes fewer
// pairs and a burst of 6 (the test run).
#include "../Measure.h"
#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"
#include "pictures/Image.h"
#include "pictures/ImageRenderer.h"
#include "pictures/VipsRuntime.h"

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

using zeb::bench::median;
using zeb::bench::seconds;

namespace {

namespace fs = std::filesystem;
using namespace zeb;

class FileImage : public Image {
public:
    FileImage(std::string identifier, std::string path) : identifier_(std::move(identifier)), path_(std::move(path)) {}
    std::string identifier() const override { return identifier_; }
    std::optional<std::string> url() const override { return path_; }

private:
    std::string identifier_;
    std::string path_;
};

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
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    // A full decode takes seconds on two cores: the quick run times a smaller burst.
    int pairs = quick ? 3 : 15;
    int burstPairs = quick ? 1 : 5;
    int burst = quick ? 6 : 48;
    auto folder = (fs::temp_directory_path() / ("zeb-heif-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(folder + "/resources");
    std::ofstream(folder + "/resources/info.json")
        << R"({"CFBundleIdentifier":"com.example.zeb-bench","CFBundleName":"ZebBench","CFBundleShortVersionString":"1.0"})";
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        setenv(variable, (folder + "/" + variable).c_str(), 1);
    }
    Bundle::setMain(folder + "/resources");
    new DeviceStorageManager(folder + "/settings.json");
    VipsRuntime::start();
    auto heic = makePhoneHeic(folder);

    std::vector<double> ours, theirs, ratios;
    for (int i = 0; i < pairs; ++i) {
        auto a = folder + "/ours" + std::to_string(i) + ".jpg";
        auto b = folder + "/theirs" + std::to_string(i) + ".jpg";
        double o = seconds([&] {
            if (ImageRenderer::render(heic, a, false, 400)) {
                std::exit(1);
            }
        });
        double t = seconds([&] { libvipsThumbnail(heic, b); });
        ours.push_back(o);
        theirs.push_back(t);
        ratios.push_back(o / t);
    }
    std::printf("phone HEIC to 400 px: ours %.1f ms, libvips thumbnail %.1f ms, ratio %.2f (median of %d pairs; "
                "goal <= 1.15)\n",
                median(ours) * 1e3, median(theirs) * 1e3, median(ratios), pairs);

    std::vector<double> burstOurs, burstTheirs, burstRatios;
    for (int round = 0; round < burstPairs; ++round) {
        double o = oursAtOnce(heic, burst, round);
        double t = libvipsAtOnce(heic, folder, burst, round);
        burstOurs.push_back(o);
        burstTheirs.push_back(t);
        burstRatios.push_back(o / t);
    }
    std::printf("%d phone HEIC at once, last one done: ours %.2f s, libvips %.2f s on %u threads, ratio %.2f "
                "(median of %d pairs; goal <= 1.15)\n",
                burst, median(burstOurs), median(burstTheirs), std::max(1u, std::thread::hardware_concurrency()),
                median(burstRatios), burstPairs);
    fs::remove_all(folder);
    return 0;
}
