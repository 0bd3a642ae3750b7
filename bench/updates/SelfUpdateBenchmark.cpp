// The self-update's checks: verifying a 100 MB package (length, SHA-256 and signature) against
// `openssl dgst -sha256` of the same file, the floor of hashing it, with the peak memory the
// verification adds; and a check of a 50-item feed from a loopback HTTPS server, with the
// longest time the main loop could not run meanwhile. Goals: at most 1.2 x the floor, under
// 10 MB extra, no stall over 16 ms.
#include "../Report.h"
#include "HttpsTestServer.h"
#include "UpdateSigner.h"

#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"
#include "core/queues/MainQueue.h"
#include "updates/Ed25519.h"
#include "updates/PackageVerifier.h"
#include "updates/SoftwareUpdateManager.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Package size in bytes: 100 << 20 is 104,857,600, or 100 MB. Quick mode lowers it to 8 MB before
// any package is made.
std::size_t packageSize = 100 << 20;
// Rounds per measurement: verification pairs in verifyPackage and feed checks in checkFeed. Quick
// mode replaces it.
int pairCount = 5;

// The process's peak resident memory in kB since the last reset.
long peakKilobytes() {
    // VmHWM is the kernel's high-water mark of resident memory, read from this process's status
    // file.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line looks like "VmHWM:   20480 kB". std::stol skips the spaces after the
        // six-character prefix and stops at " kB", giving 20480.
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    // Without a VmHWM line the answer is 0.
    return 0;
}

void resetPeak() {
    // Writing 5 to clear_refs resets the peak resident size to the current one, so the next VmHWM
    // reading counts only growth from here.
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string makePackage(const fs::path& root) {
    auto path = (root / "package.deb").string();
    std::ofstream out(path, std::ios::binary);
    // A fixed seed gives the same package bytes on every run.
    std::mt19937_64 random(7);
    // One 1 MB buffer of 131,072 words is refilled and written each iteration, so the writer's
    // memory stays at 1 MB whatever the package size.
    std::vector<std::uint64_t> block((1 << 20) / 8);
    // The file grows in whole 1 MB steps, so 100 MB takes 100 iterations and a size that is not a
    // multiple of 1 MB is rounded up.
    for (std::size_t written = 0; written < packageSize; written += block.size() * 8) {
        for (auto& word : block) word = random();
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    return path;
}

void verifyPackage(zeb::bench::Report& report, const fs::path& root) {
    auto package = makePackage(root);
    // A fresh key pair each run. The private half signs the item and the public half goes to the
    // verifier, so the signature check uses the matching key.
    auto key = *zeb::Ed25519::generate();
    zeb::UpdateSigner::Release release{package, "https://localhost/p.deb", "2", "1.2", "", "app.zeb.Desktop"};
    auto item = *zeb::UpdateSigner::sign(release, key.privateKey);
    zeb::PackageVerifier verifier("app.zeb.Desktop", key.publicKey);
    // The baseline hashes the same file through a shell, which adds the process start to its time.
    // Its digest output is discarded.
    std::string command = "openssl dgst -sha256 '" + package + "' > /dev/null";
    std::vector<double> extra;
    auto pairs = zeb::bench::alternate(
        pairCount,
        [&] {
            // Resetting just before reading makes `before` the current resident size, so after
            // minus before is the peak the verification added.
            resetPeak();
            long before = peakKilobytes();
            double took = zeb::bench::seconds([&] {
                // A result from verify that tests true aborts the whole benchmark, so only passes
                // where it tests false get timed.
                if (verifier.verify(package, item, item.enclosures[0])) std::abort();
            });
            // kB to MB: a peak 5120 kB above `before` records 5.0.
            extra.push_back((peakKilobytes() - before) / 1024.0);
            // Both sides of a pair return milliseconds.
            return took * 1e3;
        },
        [&] {
            return 1e3 * zeb::bench::seconds([&] {
                if (std::system(command.c_str()) != 0) std::abort();
            });
        });
    // Verification times must be at most 1.2 times openssl's. With 100 MB the label reads "verify
    // 100 MB package".
    report.compare("verify " + std::to_string(packageSize >> 20) + " MB package", "ms", "openssl", pairs,
                   zeb::bench::atMost(1.2));
    report.value("  extra peak memory of the verification", "MB", extra, zeb::bench::below(10));
}

struct QuietDialogs : zeb::SoftwareUpdateDialogs {
    // Every offer is answered with later at once, so a check never waits on a user.
    void offer(const zeb::AppcastItem&, const std::string&, std::function<void(Choice)> chosen) override {
        chosen(Choice::later);
    }
    void showProgress(double) override {}
    void hideProgress() override {}
    void tell(const std::string&) override {}
    void offerRestart(std::function<void()>) override {}
};

// Both installer calls do nothing.
struct NoInstaller : zeb::ApplicationInstaller {
    void installPackage(const std::string&) override {}
    void restart(const std::string&) override {}
};

// Ticks every millisecond on the main loop and notes the longest gap between two ticks while
// the work runs the loop.
double longestStallWhile(const std::function<void()>& runLoop) {
    // The first gap counts from this call to the first tick.
    gint64 last = g_get_monotonic_time();
    gint64 longest = 0;
    // The callback reaches the two counters through this stack object. It stays valid because the
    // source is removed before the function returns.
    struct Ticker {
        gint64* last;
        gint64* longest;
    } ticker{&last, &longest};
    // Ticks fire only while runLoop iterates the main loop. A gap well over 1 ms is time the loop
    // spent inside other work.
    guint source = g_timeout_add(1, +[](gpointer data) -> gboolean {
        auto* ticker = static_cast<Ticker*>(data);
        // Times are in microseconds: ticks at 1000 and 18000 give a gap of 17000.
        gint64 now = g_get_monotonic_time();
        *ticker->longest = std::max(*ticker->longest, now - *ticker->last);
        *ticker->last = now;
        return G_SOURCE_CONTINUE;
    }, &ticker);
    runLoop();
    // Removing the source before returning keeps the callback from touching `ticker` after this
    // frame is gone.
    g_source_remove(source);
    // Microseconds to milliseconds: 17000 becomes 17.0.
    return longest / 1000.0;
}

void checkFeed(zeb::bench::Report& report, const fs::path& root) {
    // The test authority is trusted before the server is made and any request is sent.
    zeb::test::HttpsTestServer::trustTestAuthority();
    zeb::test::HttpsTestServer server;
    auto key = *zeb::Ed25519::generate();
    std::ofstream(root / "small.deb") << "a package";
    std::string items;
    // Fifty items from one small package, versions 1.1 to 1.50. Each is signed with the private
    // key whose public half the manager gets.
    for (int build = 1; build <= 50; ++build) {
        zeb::UpdateSigner::Release release{(root / "small.deb").string(), server.url("/p.deb"),
                                           "1." + std::to_string(build), "1." + std::to_string(build), "",
                                           "app.zeb.Desktop"};
        items += zeb::UpdateSigner::itemXML(*zeb::UpdateSigner::sign(release, key.privateKey));
    }
    auto feed = zeb::UpdateSigner::feedXML(items);
    // Every request for /feed.xml gets the same prebuilt feed.
    server.route("/feed.xml", [&](const auto&) {
        zeb::test::HttpsTestServer::Reply reply;
        reply.body = feed;
        return reply;
    });
    fs::create_directories(root / "bundle");
    // The bundle declares version 1 and gives the manager the loopback server's feed URL.
    std::ofstream(root / "bundle/info.json")
        << R"({"CFBundleIdentifier":"app.zeb.Desktop","CFBundleVersion":"1","ZEUpdateFeedURL":")" +
               server.url("/feed.xml") + "\"}";
    // The transfer code names the program from the main bundle and downloads through its
    // temporary folder: both point into the benchmark's folder.
    g_setenv("XDG_CACHE_HOME", (root / "cache").c_str(), TRUE);
    zeb::Bundle::setMain((root / "bundle").string());
    const zeb::Bundle& bundle = zeb::Bundle::main();
    zeb::DeviceStorageManager settings((root / "settings.json").string());
    QuietDialogs dialogs;
    NoInstaller installer;
    fs::create_directories(root / "work");
    // Debian package installation, no value for the optional dependency, the public key of the
    // signed items, a work folder, and a clock that always answers 0.
    auto manager = std::make_shared<zeb::SoftwareUpdateManager>(zeb::SoftwareUpdateManager::Dependencies{
        settings, bundle, dialogs, installer, zeb::Installation::debianPackage, std::nullopt, key.publicKey,
        (root / "work").string(), [] { return std::int64_t(0); }});
    std::vector<double> stalls, idle;
    // Each round pairs a feed check with an idle loop of the same length.
    for (int round = 0; round < pairCount; ++round) {
        double took = 0;
        stalls.push_back(longestStallWhile([&] {
            took = zeb::bench::seconds([&] {
                // runUntil iterates the main loop until the manager is no longer busy or 30
                // seconds pass. The same position takes `took`, in seconds, for the idle loop.
                manager->checkForUpdates(true);
                zeb::MainQueue::runUntil([&] { return !manager->isBusy(); }, 30);
            });
        }));
        // The same time of an idle loop: what the machine's scheduling alone costs.
        idle.push_back(longestStallWhile([&] { zeb::MainQueue::runUntil([] { return false; }, took); }));
    }
    // The longest gap must be at most 16 ms.
    report.value("main-loop stall during a 50-item feed check", "ms", stalls, zeb::bench::atMost(16));
    // Reported for comparison only, with no goal.
    report.info("  idle loop's longest gap meanwhile", "ms", idle);
}

} // namespace

int main(int argc, char** argv) {
    // Quick mode uses an 8 MB package and the pair count bench gives for quick runs.
    if (zeb::bench::quickMode(argc, argv)) {
        packageSize = 8 << 20;
        pairCount = zeb::bench::pairCount(true);
    }
    // The current thread becomes the main queue's thread before runUntil or the manager uses it.
    zeb::MainQueue::adoptCurrentThread();
    // All files go under one fresh temporary folder. The returned GLib string is copied into
    // `root`, then freed.
    gchar* folder = g_dir_make_tmp("zeb-selfupdate-bench-XXXXXX", nullptr);
    fs::path root(folder);
    g_free(folder);
    {
        // The braces end the report's lifetime before the folder is removed.
        zeb::bench::Report report("self-update: medians of alternating pairs, [lowest-highest ratio of a pair]");
        verifyPackage(report, root);
        checkFeed(report, root);
    }
    // Removes the package, bundle, cache, settings and work files together.
    fs::remove_all(root);
    return 0;
}
