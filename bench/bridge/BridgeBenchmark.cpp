// Bridge round trips through the real web view against the raw floor of the same web view: a
// bare message handler that answers with one evaluated script. And the program's start until
// the page's "webViewDidInit" call against a bare WebKitGTK window loading the same page, both
// as whole processes on the same display.
#include "../Report.h"
#include "core/AppDirectories.h"
#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"
#include "core/queues/MainQueue.h"
#include "server/RequestProxy.h"
#include "shell/webview/CookieManager.h"
#include "shell/webprocess/WebCommPlatformHandler.h"
#include "shell/webview/WebviewManager.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zeb::bench::Pairs;

// Settings are sent to the page through window.__benchConfig. A quick run lowers rounds to 200 and
// pairs to 2; a full run keeps 3000 rounds and 8 pairs.
struct Settings {
    bool quick = false;
    int rounds = 3000; // sequential calls per run
    int pairs = 8;
};

// RoundTrips is handed to reportRoundTrips as signal data. It lives on measureRoundTrips's stack,
// which stays inside gtk_main until the report arrives, so the pointer remains valid for as long
// as it can be used.
struct RoundTrips {
    zeb::bench::Report* report;
    int rounds;
};

// This is the raw floor. Each "benchRaw" message is answered by evaluating __benchRaw() in the
// same web view, without waiting for a result and without reading the message.
void answerRaw(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer webview) {
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(webview), "__benchRaw()", -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

// The page's runs, in milliseconds each, as microseconds per round trip.
void reportRoundTrips(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    // The message is a JSON text with the arrays "bridge" and "raw", one entry in milliseconds per
    // run. Each entry is turned into microseconds per round trip; for example, 150 ms over 3000
    // rounds gives 150 × 1000 / 3000 = 50 us.
    auto* roundTrips = static_cast<RoundTrips*>(data);
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    auto report = nlohmann::json::parse(text);
    g_free(text);
    Pairs pairs;
    for (double ms : report["bridge"]) {
        pairs.ours.push_back(ms * 1000 / roundTrips->rounds);
    }
    for (double ms : report["raw"]) {
        pairs.anchor.push_back(ms * 1000 / roundTrips->rounds);
    }
    // The goal is met when the bridge's median is at most 1.1 times the raw median.
    roundTrips->report->compare("bridge round trip, sequential", "us", "raw", pairs, zeb::bench::atMost(1.1));
    // Leaving gtk_main returns control to measureRoundTrips, which then moves on to the start
    // measurement.
    gtk_main_quit();
}

// Times out the page when it never reports, so that a broken page ends the run with a failure.
gboolean pageSilent(gpointer) {
    // _Exit skips stdio flushing and all destructors, so stdout is flushed by hand to keep the
    // table lines already printed. Report's destructor never runs, so no JSON lines are written.
    std::fprintf(stderr, "the benchmark page did not report its runs\n");
    std::fflush(stdout);
    std::_Exit(1);
}

void measureRoundTrips(const std::string& root, const Settings& settings, zeb::bench::Report& report) {
    auto resources = root + "/resources";
    // The bundle is a copy of the program's resources whose web app index is replaced by the
    // benchmark page, so the program's own start page loads the benchmark.
    fs::copy(ZEB_RESOURCES, resources, fs::copy_options::recursive);
    fs::copy_file(fs::path(ZEB_BENCH_FIXTURES) / "bridge-bench.html", resources + "/sync/webapp/index.html",
                  fs::copy_options::overwrite_existing);
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        g_setenv(variable, (root + "/" + variable).c_str(), TRUE);
    }
    // The main queue, the bundle, the settings store, the cookies and the data cleaner are all set
    // up before the shared web view manager is first requested below.
    zeb::MainQueue::adoptCurrentThread();
    zeb::Bundle::setMain(resources);
    zeb::DeviceStorageManager storage(zeb::AppDirectories::settingsFile());
    zeb::CookieManager cookies;
    zeb::RequestProxy::setWebsiteDataCleaner(&zeb::WebCommPlatformHandler::shared());

    auto manager = zeb::WebviewManager::shared();
    WebKitWebView* webview = manager->webview();
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(webview);
    RoundTrips roundTrips{&report, settings.rounds};
    // Both handlers are registered on the content manager of the program's own web view, so the
    // bridge and the raw path are measured in the same web view.
    g_signal_connect(content, "script-message-received::benchRaw", G_CALLBACK(answerRaw), webview);
    webkit_user_content_manager_register_script_message_handler(content, "benchRaw");
    g_signal_connect(content, "script-message-received::benchReport", G_CALLBACK(reportRoundTrips), &roundTrips);
    webkit_user_content_manager_register_script_message_handler(content, "benchReport");
    // The configuration is injected at document start, so window.__benchConfig, for example
    // {"rounds":3000,"pairs":8}, exists before the page's scripts read it.
    auto configuration = "window.__benchConfig = " +
                         nlohmann::json{{"rounds", settings.rounds}, {"pairs", settings.pairs}}.dump() + ";";
    WebKitUserScript* script = webkit_user_script_new(configuration.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));
    gtk_widget_show_all(window);
    manager->loadStartPage();
    // If the page never reports, pageSilent ends the run after 60 s in a quick run or 600 s in a
    // full one. The timer is removed once gtk_main returns, so it cannot fire later.
    guint timeout = g_timeout_add_seconds(settings.quick ? 60 : 600, pageSilent, nullptr);
    gtk_main();
    g_source_remove(timeout);
}

// Seconds from the start of the command until a line holding `marker` on its standard error,
// or none when it does not come within a minute. The process is ended either way.
std::optional<double> untilLine(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                                const std::string& marker) {
    // argv holds pointers into the strings of command and ends with a null pointer; it is valid
    // only while command lives.
    std::vector<char*> argv, envp;
    for (const auto& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    gchar** inherited = g_get_environ();
    // Each entry "KEY=VALUE" is split at its first '=' and replaces any inherited variable of the
    // same name.
    for (const auto& entry : environment) {
        inherited = g_environ_setenv(inherited, entry.substr(0, entry.find('=')).c_str(),
                                     entry.substr(entry.find('=') + 1).c_str(), TRUE);
    }
    GPid pid = 0;
    int errorFd = -1;
    auto start = std::chrono::steady_clock::now();
    GError* error = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the child to the waitpid below. Only standard error is
    // piped back.
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), inherited, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                                  nullptr, nullptr, &errorFd, &error)) {
        std::fprintf(stderr, "cannot start %s: %s\n", command[0].c_str(), error->message);
        g_error_free(error);
        g_strfreev(inherited);
        return std::nullopt;
    }
    g_strfreev(inherited);
    std::optional<double> took;
    std::string seen;
    auto deadline = start + std::chrono::seconds(60);
    // The loop polls in 100 ms steps until the marker appears or 60 s pass since the start. A read
    // of 0 (end of file) or an error ends it early. The marker is searched in all text read so
    // far, so a marker split across two reads is still found.
    while (!took && std::chrono::steady_clock::now() < deadline) {
        pollfd watched{errorFd, POLLIN, 0};
        if (poll(&watched, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        auto count = read(errorFd, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        seen.append(buffer, static_cast<std::size_t>(count));
        if (seen.find(marker) != std::string::npos) {
            took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    // The process is sent SIGTERM whether or not the marker came, then waited for, so no child is
    // left running.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(errorFd);
    if (!took) {
        std::fprintf(stderr, "no \"%s\" from %s:\n%s\n", marker.c_str(), command[0].c_str(), seen.c_str());
    }
    return took;
}

// A fresh profile per start on both sides, so that neither finds the other's caches.
std::vector<std::string> freshProfile(const std::string& root, int run) {
    // The run counter grows across both sides, so every start, ours or bare, gets its own folders,
    // for example profile-0, then profile-1. NO_AT_BRIDGE=1 keeps GTK from starting its
    // accessibility bridge.
    auto profile = root + "/profile-" + std::to_string(run);
    return {"XDG_CONFIG_HOME=" + profile + "/config", "XDG_DATA_HOME=" + profile + "/data",
            "XDG_CACHE_HOME=" + profile + "/cache", "XDG_STATE_HOME=" + profile + "/state", "ZEB_LOG_LEVEL=info",
            "NO_AT_BRIDGE=1"};
}

void measureStartTime(const std::string& root, const Settings& settings, zeb::bench::Report& report) {
    auto resources = root + "/start-resources";
    fs::copy(ZEB_RESOURCES, resources, fs::copy_options::recursive);
    int run = 0;
    bool failed = false;
    // A start that fails counts as 0 and sets failed; the run is ended only after all pairs have
    // been attempted.
    auto time = [&](const std::vector<std::string>& command, const std::string& marker) {
        auto took = untilLine(command, freshProfile(root, run++), marker);
        failed = failed || !took;
        return took.value_or(0);
    };
    // Ours is the program started with the copied resources. The anchor is the bare window loading
    // the same index.html, with objects.js as its page script, waiting for the same
    // general.webViewDidInit call.
    auto pairs = zeb::bench::alternate(
        zeb::bench::pairCount(settings.quick),
        [&] { return time({ZEB_PROGRAM, "--resources", resources}, "I | webview did init"); },
        [&] {
            return time({ZEB_BARE_WEBVIEW, resources + "/sync/webapp/index.html", resources + "/objects.js",
                         "general.webViewDidInit"},
                        "first call: general.webViewDidInit");
        });
    if (failed) {
        std::fflush(stdout);
        // _Exit skips the Report destructor, so a failed start prints no JSON lines, only the
        // table lines already flushed.
        std::_Exit(1);
    }
    // Seconds become milliseconds, for example 0.412 s becomes 412 ms.
    for (auto* side : {&pairs.ours, &pairs.anchor}) {
        for (auto& seconds : *side) {
            seconds *= 1000;
        }
    }
    report.compare("start to the page's first call", "ms", "bare", pairs, zeb::bench::atMost(1.1));
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    // In a quick run pairCount(true, 8) gives 2 pairs; in a full run it gives 8.
    settings.quick = zeb::bench::quickMode(argc, argv);
    if (settings.quick) {
        settings.rounds = 200;
    }
    settings.pairs = zeb::bench::pairCount(settings.quick, 8);
    gtk_init(&argc, &argv);
    gchar* folder = g_dir_make_tmp("zeb-bench-XXXXXX", nullptr);
    std::string root = folder;
    g_free(folder);
    {
        zeb::bench::Report report("bridge and start, " + std::to_string(settings.rounds) +
                                  " sequential calls per run; medians, [lowest-highest ratio of a pair]");
        measureRoundTrips(root, settings, report);
        measureStartTime(root, settings, report);
        report.finish();
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    std::fflush(stdout);
    // _Exit does not flush stdio, hence the flush above; it also runs no static destructors.
    std::_Exit(0);
}
