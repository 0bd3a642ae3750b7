// Small-file serving of the local server against nginx with one worker on the same loopback:
// requests per second and median latency for the "_webapp" route and for the "_data" route
// (files from the bundle database and from the unprotected folder), with the ratios to nginx,
// the server's CPU time per request, and a route answering a constant on the main queue as the
// reference for what the hop to the main queue costs by itself. Picture renditions of 20 KB reach
// the page through the "_file" route; they are measured against nginx serving the same files.
#include "BundlePacker.h"
#include "LoadGenerator.h"
#include "NginxServer.h"
#include "../Report.h"

#include "core/AppDirectories.h"
#include "core/LocalSessionHeader.h"
#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"
#include "core/files/FileContents.h"
#include "core/queues/MainQueue.h"
#include "server/RequestProxy.h"
#include "storage/LocalStorageController.h"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using zeb::bench::LoadGenerator;

constexpr int kFileCount = 20;
constexpr int kConnections = 8;
double warmUpSeconds = 0.5;
double measuredSeconds = 3;
double singleSeconds = 1;
int handlerCalls = 20000;
std::optional<zeb::bench::Report> figures;

std::string fileName(int index) {
    return "f" + std::to_string(index) + ".js";
}

// About 1 KB of script text, different per file.
std::string fileBody(int index) {
    std::string body = "// file " + std::to_string(index) + "\n";
    while (body.size() < 1024) {
        body += "function f" + std::to_string(index) + "_" + std::to_string(body.size()) + "() { return 1; }\n";
    }
    return body;
}

// About 20 KB of bytes, as a small rendition is.
std::string renditionBody(int index) {
    std::string body(20 * 1024, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(index)) & 0xff);
    }
    return body;
}

std::string renditionName(int index) {
    return "r" + std::to_string(index) + ".jpg";
}

void writeFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    zeb::FileContents::writeAtomically(path.string(), contents);
}

// A profile and a resources folder of its own, holding the files in every place that is measured.
struct BenchProfile {
    fs::path root;
    fs::path resources;
    fs::path nginxRoot;

    BenchProfile() {
        gchar* folder = g_dir_make_tmp("zeb-serving-bench-XXXXXX", nullptr);
        root = folder;
        g_free(folder);
        for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            g_setenv(variable, (root / variable).c_str(), TRUE);
        }
        resources = root / "resources";
        nginxRoot = root / "nginx-root";
        writeFile(resources / "info.json", R"({"CFBundleIdentifier":"com.example.zeb-bench"})");
        writeFile(resources / "sync/webapp/index.html", "<html></html>");
        writeFile(resources / "version1.sql", zeb::FileContents::read(ZEB_SCHEMA_PATH).value_or(""));
        for (int index = 0; index < kFileCount; ++index) {
            for (const auto& folder : {resources / "sync/webapp/bench", root / "bundle-source/bench", nginxRoot / "bench"}) {
                writeFile(folder / fileName(index), fileBody(index));
            }
            for (const auto& folder : {root / "renditions", nginxRoot / "renditions"}) {
                writeFile(folder / renditionName(index), renditionBody(index));
            }
        }
        auto packed = zeb::BundlePacker::pack({(root / "bundle-source").string(),
                                              (resources / "sync/bundleStorage/bundle.db").string(),
                                              *zeb::FileContents::read(ZEB_SCHEMA_PATH), 1});
        if (!packed.isOk()) {
            std::fprintf(stderr, "cannot pack the bundle: %s\n", packed.error().description().c_str());
            std::exit(1);
        }
        zeb::Bundle::setMain(resources.string());
        // nginx workers run as an unprivileged user.
        for (const auto& entry : fs::recursive_directory_iterator(nginxRoot)) {
            fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
        }
        fs::permissions(root, fs::perms(0755));
        fs::permissions(nginxRoot, fs::perms(0755));
    }
    ~BenchProfile() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

std::vector<std::string> targets(const std::string& prefix, std::string (*name)(int) = fileName) {
    std::vector<std::string> all;
    for (int index = 0; index < kFileCount; ++index) {
        all.push_back(prefix + name(index));
    }
    return all;
}

double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs the load on its own thread while the main loop, as in the program, serves the route handlers.
LoadGenerator::Result measure(const LoadGenerator& generator, int connections, double seconds) {
    LoadGenerator::Result result;
    GMainLoop* loop = g_main_loop_new(g_main_context_default(), FALSE);
    double loadCpu = 0;
    double processStart = 0;
    std::thread load([&] {
        generator.run(connections, warmUpSeconds);
        processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        double threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        result = generator.run(connections, seconds);
        loadCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
        result.serverCpuMicroseconds = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart - loadCpu) /
                                       static_cast<double>(std::max(result.requests, 1L)) * 1e6;
        g_main_loop_quit(loop);
    });
    g_main_loop_run(loop);
    load.join();
    g_main_loop_unref(loop);
    return result;
}

// The route handler's own cost: the storage answering on the calling thread, no server involved.
void reportHandlerCost(zeb::MultiLevelFileStorage& storage, const char* name, const std::string& prefix) {
    const int kCalls = handlerCalls;
    auto paths = targets(prefix);
    long answered = 0;
    // Thread CPU time, so that other processes on the machine do not count.
    auto cpuSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    };
    double start = cpuSeconds();
    for (int call = 0; call < kCalls; ++call) {
        auto handler = std::make_shared<zeb::ResponseHandler>(
            [&](std::optional<zeb::HttpResponse> response) { answered += response && response->status == 200; });
        storage.respondWithContent(paths[call % paths.size()].substr(std::string("/_data").size()), handler, {});
    }
    double seconds = cpuSeconds() - start;
    std::printf("%-28s %6.1f us CPU per request in the handler alone (%ld of %d answered 200)\n", name,
                seconds / kCalls * 1e6, answered, kCalls);
    figures->info(std::string(name) + ", handler CPU per request", "us", {seconds / kCalls * 1e6});
}

void report(const char* name, const LoadGenerator::Result& load, const LoadGenerator::Result& single,
            double baseline) {
    std::printf("%-28s %9.0f req/s  median %6.3f ms  p99 %6.3f ms  single-connection median %6.3f ms"
                "  failures %ld",
                name, load.requestsPerSecond, load.medianMilliseconds, load.p99Milliseconds,
                single.medianMilliseconds, load.failures + single.failures);
    if (baseline > 0) {
        std::printf("  server CPU %.1f us/req  ratio to nginx %.2f", load.serverCpuMicroseconds,
                    load.requestsPerSecond / baseline);
    }
    std::printf("\n");
    figures->info(std::string(name) + ", request rate", "req/s", {load.requestsPerSecond});
}

} // namespace

int main(int argc, char** argv) {
    if (zeb::bench::quickMode(argc, argv)) {
        warmUpSeconds = 0.1;
        measuredSeconds = 0.3;
        singleSeconds = 0.2;
        handlerCalls = 2000;
    }
    zeb::MainQueue::adoptCurrentThread();
    BenchProfile profile;
    zeb::DeviceStorageManager settings(zeb::AppDirectories::settingsFile());
    zeb::LocalStorageController controller;
    for (int index = 0; index < kFileCount; ++index) {
        controller.storage().createFile(fileBody(index), "u/" + fileName(index), false);
    }
    auto& proxy = zeb::RequestProxy::shared();
    std::string sessionLine = std::string(zeb::localSessionHeader) + ": " + proxy.sessionToken() + "\r\n";

    std::printf("%d files of 1 KB, %d keep-alive connections, %.1f s per run, on %u cores\n", kFileCount,
                kConnections, measuredSeconds, std::thread::hardware_concurrency());
    figures.emplace("request rates for reference (page loads are measured by zeb_pageload_bench):");
    double baseline = 0;
    double renditionBaseline = 0;
    auto binary = zeb::bench::NginxServer::locateBinary(ZEB_NGINX_CACHE);
    if (!binary) {
        std::printf("nginx is not available: no baseline\n");
    } else {
        zeb::bench::NginxServer nginx(*binary, profile.nginxRoot.string(), (profile.root / "nginx").string());
        if (auto port = nginx.port()) {
            LoadGenerator generator(*port, targets("/bench/"), "");
            auto load = measure(generator, kConnections, measuredSeconds);
            baseline = load.requestsPerSecond;
            report("nginx, 1 worker", load, measure(generator, 1, singleSeconds), 0);
            LoadGenerator renditions(*port, targets("/renditions/", renditionName), "");
            auto renditionLoad = measure(renditions, kConnections, measuredSeconds);
            renditionBaseline = renditionLoad.requestsPerSecond;
            report("nginx, 20 KB renditions", renditionLoad, measure(renditions, 1, singleSeconds), 0);
        } else {
            std::printf("nginx did not start: no baseline\n");
        }
    }
    struct Scenario {
        const char* name;
        std::string prefix;
    };
    // A route answering a constant on the main queue: what the hop to the main queue costs alone.
    proxy.addCallback("_const", [](const zeb::HttpRequest&, const std::string&, const zeb::HttpHeaders&,
                                   std::shared_ptr<zeb::ResponseHandler> handler) {
        handler->respond(zeb::HttpResponse::data(std::string(1024, 'x'), "text/plain"));
    });
    for (const auto& [name, prefix] : {Scenario{"constant on the main queue", "/_const/"},
                                       Scenario{"_webapp (folder)", "/_webapp/bench/"},
                                       Scenario{"_data (bundle database)", "/_data/bench/"},
                                       Scenario{"_data (unprotected folder)", "/_data/u/"}}) {
        LoadGenerator generator(proxy.port(), targets(prefix), sessionLine);
        report(name, measure(generator, kConnections, measuredSeconds), measure(generator, 1, singleSeconds), baseline);
    }
    // Renditions as the page fetches them: "_file" and the file's absolute path.
    auto renditionFolder = "/_file" + (profile.root / "renditions").string() + "/";
    LoadGenerator renditions(proxy.port(), targets(renditionFolder, renditionName), sessionLine);
    report("_file (20 KB renditions)", measure(renditions, kConnections, measuredSeconds), measure(renditions, 1, singleSeconds),
           renditionBaseline);
    reportHandlerCost(controller.storage(), "_data (bundle database)", "/_data/bench/");
    reportHandlerCost(controller.storage(), "_data (unprotected folder)", "/_data/u/");
    figures.reset();
    return 0;
}
