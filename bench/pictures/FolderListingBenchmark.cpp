// Folder listings of the folder source: the first slice of a large folder against a small
// one; a large folder listed to its last slice at a first start (no picture index) against all
// cores reading the same headers, and at a second start (the index on disk, nothing in memory),
// each start a fresh process; and a folder of many subfolders against a bare early-stop scan.
#include "../Report.h"
#include "core/Bundle.h"
#include "core/queues/MainQueue.h"
#include "pictures/bookmarks/BookmarkAccess.h"
#include "core/queues/ParallelWork.h"
#include "pictures/folders/FileSystemFolder.h"
#include "pictures/model/ImageItemsResponse.h"
#include "pictures/render/ImageRenderer.h"
#include "pictures/render/VipsRuntime.h"

#include <dirent.h>
#include <vips/vips.h>
#include <glib.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <cstdlib>

using zeb::bench::seconds;

namespace {

namespace fs = std::filesystem;
using namespace zeb;

int pairCount = 9;

// A folder of `count` copies of a small JPEG (a listing reads each picture's header).
void fillFolder(const std::string& folder, int count, const std::string& picture) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        fs::copy_file(picture, folder + "/" + std::to_string(i) + ".jpg");
    }
}

std::string writePicture(const std::string& path) {
    VipsImage* black = nullptr;
    if (vips_black(&black, 64, 48, "bands", 3, nullptr) == 0) {
        vips_jpegsave(black, path.c_str(), nullptr);
        g_object_unref(black);
    }
    return path;
}

// Seconds until the first slice (`untilLast` false) or the last slice of the folder's listing,
// with every slice encoded as the page receives it.
double listing(const std::string& relative, bool untilLast) {
    auto folder = FileSystemFolder::make(relative, "BENCH", BookmarkAccess::shared());
    // Shared with the listing, which still delivers its aborted last slice after this returns.
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    auto state = std::make_shared<State>();
    auto elapsed = seconds([&] {
        folder->items([state, untilLast](const ImageItemsResponse& slice) {
            auto text = encodeValue(slice);
            std::lock_guard lock(state->mutex);
            if (!untilLast || slice.flags.isLast) {
                state->finished = true;
                state->done.notify_all();
            }
        });
        std::unique_lock lock(state->mutex);
        state->done.wait(lock, [&] { return state->finished; });
    });
    folder.reset();
    // The cancelled listing ends before the next round starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return elapsed;
}

// The least any listing must do: read the folder, and each subfolder until its first entry.
double earlyStopBaseline(const std::string& folder) {
    return seconds([&] {
        DIR* top = opendir(folder.c_str());
        while (dirent* entry = readdir(top)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            DIR* sub = opendir((folder + "/" + entry->d_name).c_str());
            while (dirent* inner = sub ? readdir(sub) : nullptr) {
                if (inner->d_name[0] != '.') {
                    break;
                }
            }
            if (sub) {
                closedir(sub);
            }
        }
        closedir(top);
    });
}

// The floor of a listing's header reads: every core reading the same pictures' headers.
double parallelHeaderReads(const std::string& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(folder)) {
        paths.push_back(entry.path().string());
    }
    return seconds([&] {
        ParallelWork::forEach(paths.size(), [&](std::size_t i) { (void)ImageRenderer::properties(paths[i]); });
    });
}

void setUpProfile(const std::string& root) {
    g_setenv("XDG_DATA_HOME", (root + "/data").c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), TRUE);
    fs::create_directories(root + "/resources");
    std::ofstream(root + "/resources/info.json") << R"({"CFBundleIdentifier":"com.example.zeb-bench"})";
    Bundle::setMain(root + "/resources");
    MainQueue::adoptCurrentThread();
    VipsRuntime::start();
}

// Milliseconds a fresh process of this benchmark takes to list the large folder to its end,
// without (`firstStart`) or with the picture index the last run left.
double startAndList(const std::string& self, const std::string& root, bool firstStart) {
    if (firstStart) {
        fs::remove_all(root + "/cache");
    }
    auto command = "'" + self + "' --list-large '" + root + "'";
    gchar* output = nullptr;
    gint status = -1;
    if (!g_spawn_command_line_sync(command.c_str(), &output, nullptr, &status, nullptr) ||
        !g_spawn_check_wait_status(status, nullptr)) {
        std::fprintf(stderr, "the listing process failed\n");
        std::exit(1);
    }
    double milliseconds = std::atof(output);
    g_free(output);
    return milliseconds;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--list-large") {
        setUpProfile(argv[2]);
        std::printf("%f\n", 1e3 * listing("large", true));
        return 0;
    }
    bool quick = zeb::bench::quickMode(argc, argv);
    pairCount = zeb::bench::pairCount(quick, 9);
    int largeCount = quick ? 1000 : 10000;
    int treeCount = quick ? 20 : 200;
    gchar* scratch = g_dir_make_tmp("zeb-listing-bench-XXXXXX", nullptr);
    std::string root(scratch);
    g_free(scratch);
    setUpProfile(root);

    auto picture = writePicture(root + "/picture.jpg");
    fillFolder(root + "/lib/small", 100, picture);
    fillFolder(root + "/lib/large", largeCount, picture);
    for (int i = 0; i < treeCount; ++i) {
        fillFolder(root + "/lib/tree/" + std::to_string(i), 50, picture);
    }
    if (!BookmarkAccess::shared().saveBookmark(root + "/lib", "BENCH")) {
        std::fprintf(stderr, "cannot bookmark %s\n", root.c_str());
        return 1;
    }

    zeb::bench::Report report("folder listing: medians of alternating pairs");
    auto slices = zeb::bench::alternate(
        pairCount, [&] { return 1e3 * listing("large", false); }, [&] { return 1e3 * listing("small", false); });
    report.value("first slice, " + std::to_string(largeCount) + " pictures", "ms", slices.ours, zeb::bench::below(50));
    report.compare("first slice, large / small folder", "ms", "100 pictures", slices, zeb::bench::atMost(1.2));
    auto self = fs::read_symlink("/proc/self/exe").string();
    auto firstStart = zeb::bench::alternate(
        zeb::bench::pairCount(quick, 5), [&] { return startAndList(self, root, true); },
        [&] { return 1e3 * parallelHeaderReads(root + "/lib/large"); });
    report.compare(std::to_string(largeCount) + " pictures to the last slice, first start", "ms",
                   "parallel header reads", firstStart, zeb::bench::atMost(2));
    std::vector<double> secondStarts;
    for (int i = 0; i < zeb::bench::pairCount(quick, 5); ++i) {
        secondStarts.push_back(startAndList(self, root, false));
    }
    report.value(std::to_string(largeCount) + " pictures to the last slice, second start", "ms", secondStarts,
                 zeb::bench::atMost(100));
    auto tree = zeb::bench::alternate(
        pairCount, [&] { return 1e3 * listing("tree", true); },
        [&] { return 1e3 * earlyStopBaseline(root + "/lib/tree"); });
    report.compare(std::to_string(treeCount) + " subfolders of 50 listed", "ms", "early-stop scan", tree,
                   zeb::bench::atMost(2));
    report.finish();
    fs::remove_all(root);
    return 0;
}
