// Bridge round trips through the real web view against the raw floor of the same web view:
// a bare message handler that answers with one evaluated script. Also the program's start
// time until the page reports that it is ready.
#include "Measure.h"
#include "../tests/e2e/E2eSession.h"
#include "core/AppDirectories.h"
#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"
#include "core/MainQueue.h"
#include "server/RequestProxy.h"
#include "shell/CookieManager.h"
#include "shell/WebCommPlatformHandler.h"
#include "shell/WebviewManager.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

using zeb::bench::median;
using zeb::bench::seconds;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void measureStartTime() {
    std::vector<double> seconds;
    for (int run = 0; run < 3; ++run) {
        zeb::e2e::E2eSession session(std::string(ZEB_RESOURCES) + "/sync/webapp/index.html");
        auto start = std::chrono::steady_clock::now();
        session.start();
        auto ready = session.waitForLine(
            [](const std::string& line) { return line.find("I | webview did init") != std::string::npos; }, 60s);
        if (!ready) {
            std::printf("start time: the page did not report that it is ready\n");
            return;
        }
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("start until \"webViewDidInit\": %.2f s (median of 3, including the virtual display)\n",
                median(seconds));
}

void answerRaw(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer webview) {
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(webview), "__benchRaw()", -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

void printReport(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    auto report = nlohmann::json::parse(text);
    g_free(text);
    int rounds = report["rounds"];
    double bridge = *std::min_element(report["results"]["bridge"].begin(), report["results"]["bridge"].end());
    double raw = *std::min_element(report["results"]["raw"].begin(), report["results"]["raw"].end());
    std::printf("bridge: %.0f round trips/s\n", rounds / (bridge / 1000));
    std::printf("raw floor: %.0f round trips/s\n", rounds / (raw / 1000));
    std::printf("bridge cost / raw floor: %.2f (goal: at most 1.25)\n", bridge / raw);
    std::fflush(stdout);
    gtk_main_quit();
}

void measureRoundTrips(const std::string& root) {
    auto resources = root + "/resources";
    fs::copy(ZEB_RESOURCES, resources, fs::copy_options::recursive);
    fs::copy_file(fs::path(ZEB_BENCH_FIXTURES) / "bridge-bench.html", resources + "/sync/webapp/index.html",
                  fs::copy_options::overwrite_existing);
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        g_setenv(variable, (root + "/" + variable).c_str(), TRUE);
    }
    zeb::MainQueue::adoptCurrentThread();
    zeb::Bundle::setMain(resources);
    zeb::DeviceStorageManager settings(zeb::AppDirectories::settingsFile());
    zeb::CookieManager cookies;
    zeb::RequestProxy::setWebsiteDataCleaner(&zeb::WebCommPlatformHandler::shared());

    auto manager = zeb::WebviewManager::shared();
    WebKitWebView* webview = manager->webview();
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(webview);
    g_signal_connect(content, "script-message-received::benchRaw", G_CALLBACK(answerRaw), webview);
    webkit_user_content_manager_register_script_message_handler(content, "benchRaw");
    g_signal_connect(content, "script-message-received::benchReport", G_CALLBACK(printReport), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "benchReport");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));
    gtk_widget_show_all(window);
    manager->loadStartPage();
    gtk_main();
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    gchar* folder = g_dir_make_tmp("zeb-bench-XXXXXX", nullptr);
    std::string root = folder;
    g_free(folder);
    measureRoundTrips(root);
    measureStartTime();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    std::fflush(stdout);
    std::_Exit(0);
}
