// Download and upload throughput of a 200 MB file over loopback against curl doing the same
// transfers in alternating pairs of the same run, and the growth of this process's peak memory
// during each transfer (which must not follow the file size).
#include "LoopbackFileServer.h"
#include "../Report.h"

#include "core/Bundle.h"
#include "core/queues/MainQueue.h"
#include "transfer/FileTransfer.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zeb::FileTransfer;
using zeb::GeneralError;

std::uint64_t fileSize = 200ull * 1000 * 1000;
int pairCount = 5;

// The peak resident memory of this process so far, in MB.
double peakMemoryMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// Lowers the recorded peak to the current resident size, so that each transfer has its own.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void runCurl(const std::string& arguments) {
    std::string command = "curl -sS --fail " + arguments;
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "curl failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// Starts a transfer and runs the main queue until it completes.
void runTransfer(const std::function<void(FileTransfer::Completion)>& start) {
    bool done = false;
    std::optional<GeneralError> error;
    start([&](std::optional<GeneralError> result) {
        error = result;
        done = true;
    });
    zeb::MainQueue::runUntil([&] { return done; }, 600);
    if (!done || error) {
        std::fprintf(stderr, "transfer failed: %d\n", error ? static_cast<int>(*error) : -1);
        std::exit(1);
    }
}

// Throughput in MB/s of curl and of ours, in alternating pairs, and the largest growth of the
// peak memory during one of our transfers.
void measure(zeb::bench::Report& report, const std::string& name, const std::function<void()>& curl,
             const std::function<void()>& ours) {
    double megabytes = static_cast<double>(fileSize) / 1e6;
    std::vector<double> growth;
    auto pairs = zeb::bench::alternate(
        pairCount,
        [&] {
            resetPeakMemory();
            double before = peakMemoryMB();
            double rate = megabytes / zeb::bench::seconds(ours);
            growth.push_back(peakMemoryMB() - before);
            return rate;
        },
        [&] { return megabytes / zeb::bench::seconds(curl); });
    report.compare(name + " throughput", "MB/s", "curl", pairs, zeb::bench::atLeast(1.0));
    report.info(name + " peak memory growth", "MB", growth);
}

} // namespace

int main(int argc, char** argv) {
    if (zeb::bench::quickMode(argc, argv)) {
        // Above the form body's memory limit, so that the form is streamed as in a full run.
        fileSize = 12ull * 1000 * 1000;
        pairCount = zeb::bench::pairCount(true);
    }
    gchar* folder = g_dir_make_tmp("zeb-transfer-bench-XXXXXX", nullptr);
    fs::path root = folder;
    g_free(folder);
    fs::path bigFile = root / "big.bin";
    {
        std::ofstream out(bigFile, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::uint64_t written = 0; written < fileSize; written += block.size()) {
            std::generate(block.begin(), block.end(), [n = written] () mutable { return static_cast<char>(n++ * 31); });
            out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), fileSize - written)));
        }
    }
    // The server process is forked before this process starts any thread.
    zeb::bench::LoopbackFileServer server(bigFile.string());

    fs::create_directories(root / "resources");
    std::ofstream(root / "resources/info.json") << R"({"CFBundleIdentifier":"app.zeb.Bench"})";
    g_setenv("XDG_CACHE_HOME", (root / "cache").c_str(), TRUE);
    zeb::Bundle::setMain((root / "resources").string());
    zeb::MainQueue::adoptCurrentThread();
    auto& transfer = FileTransfer::shared();
    auto destination = (root / "downloaded.bin").string();
    zeb::bench::Report report("transfers of a " + std::to_string(fileSize / 1000000) +
                              " MB file over loopback HTTP, medians of alternating pairs");
    measure(report, "download", [&] { runCurl("-o '" + (root / "curl.bin").string() + "' '" + server.url("/file") + "'"); },
                              [&] {
                                  runTransfer([&](auto done) {
                                      transfer.downloadFile(server.url("/file"), destination, std::nullopt,
                                                            std::nullopt, [](double) {}, done);
                                  });
                              });
    if (fs::file_size(destination) != fileSize) {
        std::fprintf(stderr, "the download is incomplete\n");
        return 1;
    }
    measure(report, "upload (PUT)", [&] { runCurl("-o /dev/null -T '" + bigFile.string() + "' '" + server.url("/upload") + "'"); },
                                  [&] {
                                      runTransfer([&](auto done) {
                                          transfer.uploadRaw(bigFile.string(), server.url("/upload"), {},
                                                             [](double, double) {}, done);
                                      });
                                  });
    measure(report, "upload (form)",
          [&] { runCurl("-o /dev/null -F 'a=1' -F 'file=@" + bigFile.string() + "' '" + server.url("/upload") + "'"); },
                  [&] {
                      runTransfer([&](auto done) {
                          transfer.uploadMultipart(bigFile.string(), server.url("/upload"), {{"a", "1"}},
                                                   [](double, double) {}, done);
                      });
                  });
    report.finish();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
