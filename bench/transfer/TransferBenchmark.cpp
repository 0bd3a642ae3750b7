// Download and upload throughput of a 200 MB file over loopback against curl doing the same
// transfers in the same run, and the growth of this process's peak memory during each
// transfer (which must not follow the file size).
#include "LoopbackFileServer.h"

#include "core/Bundle.h"
#include "core/MainQueue.h"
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

constexpr std::uint64_t kFileSize = 200ull * 1000 * 1000;
constexpr int kRounds = 3;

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

double seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

struct Measurement {
    double ourSeconds;
    double curlSeconds;
    double peakGrowthMB;
};

// The median of the rounds for each side, curl and ours alternating.
Measurement measure(const std::function<void()>& curl, const std::function<void()>& ours) {
    std::vector<double> curlTimes, ourTimes, growth;
    for (int round = 0; round < kRounds; ++round) {
        curlTimes.push_back(seconds(curl));
        resetPeakMemory();
        double before = peakMemoryMB();
        ourTimes.push_back(seconds(ours));
        growth.push_back(peakMemoryMB() - before);
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return {median(ourTimes), median(curlTimes), *std::max_element(growth.begin(), growth.end())};
}

void print(const char* name, const Measurement& result) {
    double megabytes = static_cast<double>(kFileSize) / 1e6;
    double ours = megabytes / result.ourSeconds;
    double curl = megabytes / result.curlSeconds;
    std::printf("%-18s ours %7.1f MB/s  curl %7.1f MB/s  ratio %.2f (goal >= 0.80)  peak memory growth %.1f MB\n",
                name, ours, curl, ours / curl, result.peakGrowthMB);
}

} // namespace

int main() {
    gchar* folder = g_dir_make_tmp("zeb-transfer-bench-XXXXXX", nullptr);
    fs::path root = folder;
    g_free(folder);
    fs::path bigFile = root / "big.bin";
    {
        std::ofstream out(bigFile, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::uint64_t written = 0; written < kFileSize; written += block.size()) {
            std::generate(block.begin(), block.end(), [n = written] () mutable { return static_cast<char>(n++ * 31); });
            out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), kFileSize - written)));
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
    std::printf("transfers of a %.0f MB file over loopback HTTP, median of %d rounds\n",
                static_cast<double>(kFileSize) / 1e6, kRounds);

    print("download", measure([&] { runCurl("-o '" + (root / "curl.bin").string() + "' '" + server.url("/file") + "'"); },
                              [&] {
                                  runTransfer([&](auto done) {
                                      transfer.downloadFile(server.url("/file"), destination, std::nullopt,
                                                            std::nullopt, [](double) {}, done);
                                  });
                              }));
    if (fs::file_size(destination) != kFileSize) {
        std::fprintf(stderr, "the download is incomplete\n");
        return 1;
    }
    print("upload (PUT)", measure([&] { runCurl("-o /dev/null -T '" + bigFile.string() + "' '" + server.url("/upload") + "'"); },
                                  [&] {
                                      runTransfer([&](auto done) {
                                          transfer.uploadRaw(bigFile.string(), server.url("/upload"), {},
                                                             [](double, double) {}, done);
                                      });
                                  }));
    print("upload (form)",
          measure([&] { runCurl("-o /dev/null -F 'a=1' -F 'file=@" + bigFile.string() + "' '" + server.url("/upload") + "'"); },
                  [&] {
                      runTransfer([&](auto done) {
                          transfer.uploadMultipart(bigFile.string(), server.url("/upload"), {{"a", "1"}},
                                                   [](double, double) {}, done);
                      });
                  }));
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
