// The menu bar of a 300-item description: the time to build it once the page is ready, and
// the time from a submenu's opening until the page's answers are applied (one script per
// submenu), and the refresh alone against asking with one script per item in the same run.
#include "../Report.h"
#include "core/AppDirectories.h"
#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"
#include "core/queues/MainQueue.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "server/RequestProxy.h"
#include "shell/webview/CookieManager.h"
#include "shell/menu/MenuController.h"
#include "shell/menu/MenuItemProtocol.h"
#include "shell/webprocess/WebCommPlatformHandler.h"
#include "shell/webview/WebviewManager.h"
#include "shell/app/Window.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

using zeb::bench::median;
using zeb::bench::seconds;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Ten menus of 29 items plus their ten bar items make the 300 items of the report's title: 10 ×
// (29 + 1).
constexpr int kMenus = 10;
constexpr int kItemsPerMenu = 29; // 27 editor items and 2 separators: 300 items with the menus
// Each round opens each of the ten submenus and times both kinds of refresh; a quick run does 1
// round instead of 5.
int rounds = 5;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// CPU time of the calling (main) thread: what the build costs, apart from a loaded machine.
double threadCpuMs() {
    // The thread's CPU clock is read in milliseconds; for example, 2 s and 500000000 ns give 2500
    // ms. Only differences between two readings are used.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// In each menu, items 9 and 19 (i % 10 == 9) are separators and the other 27 are "core" items
// named "menuM.itemI". Items 0 to 25 get the keys 'a' to 'z' with the command modifier, plus the
// alternate modifier in even menus and shift in odd ones. Items 26 to 28 have no key.
nlohmann::json menuDescription() {
    const char* modifiers[] = {"ZEBCommandKeyMask", "ZEBAlternateKeyMask", "ZEBShiftKeyMask"};
    auto menus = nlohmann::json::array();
    for (int m = 0; m < kMenus; ++m) {
        auto items = nlohmann::json::array();
        for (int i = 0; i < kItemsPerMenu; ++i) {
            if (i % 10 == 9) {
                items.push_back({{"type", "separator"}});
                continue;
            }
            nlohmann::json item{{"type", "core"}, {"identifier", "menu" + std::to_string(m) + ".item" + std::to_string(i)}};
            if (i < 26) {
                item["keyEquivalent"] = std::string(1, static_cast<char>('a' + i));
                item["keyModifier"] = nlohmann::json::array({modifiers[0], modifiers[1 + m % 2]});
            }
            items.push_back(item);
        }
        menus.push_back({{"type", "core"}, {"identifier", "menu" + std::to_string(m)}, {"submenu", items}});
    }
    return menus;
}

// The state shared by start, the two notification observers and measure. opened and popups each
// gain one value per opening, so their indexes line up when afterShown is computed.
struct Bench {
    GtkApplication* application = nullptr;
    zeb::Window* window = nullptr;
    std::unique_ptr<zeb::MenuController> controller;
    Clock::time_point pageReady;
    double pageReadyCpuMs = 0;
    double buildMs = 0;
    double buildCpuMs = 0;
    std::vector<double> opened;
    std::vector<double> popups;
    std::vector<double> batched;
    std::vector<double> perItem;
};

// Runs the main loop until the condition holds.
bool runUntil(const std::function<bool()>& done, double seconds) {
    // Each iteration blocks until some event is handled, and the deadline is checked only between
    // iterations, so a wait can run past it. With a condition that is always false, this is simply
    // a wait of the given length that keeps the loop running.
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && Clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
    }
    return done();
}

std::vector<GtkWidget*> childrenOf(GtkWidget* shell) {
    std::vector<GtkWidget*> widgets;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* child = children; child; child = child->next) {
        widgets.push_back(GTK_WIDGET(child->data));
    }
    g_list_free(children);
    return widgets;
}

// Runs `ask` and waits until every editor item of the submenu has a new title.
double untilRenamed(GtkWidget* submenu, const std::function<void()>& ask) {
    // Every label notification subtracts one, so the count goes by notifications, not by distinct
    // items; an item renamed twice counts twice. The result is -1 when the count does not reach
    // zero within 10 s.
    int pending = 0;
    std::vector<std::pair<GtkWidget*, gulong>> handlers;
    for (GtkWidget* item : childrenOf(submenu)) {
        if (!GTK_IS_SEPARATOR_MENU_ITEM(item)) {
            ++pending;
            // The lambda has no captures, so + turns it into a function pointer. Connecting it
            // swapped makes &pending its first argument.
            handlers.emplace_back(item, g_signal_connect_swapped(item, "notify::label",
                                                                 G_CALLBACK(+[](int* count) { --*count; }), &pending));
        }
    }
    auto start = Clock::now();
    ask();
    bool answered = runUntil([&] { return pending <= 0; }, 10);
    double elapsed = milliseconds(Clock::now() - start);
    // The handlers are removed so that later renames do not decrement pending after this frame is
    // gone.
    for (const auto& [item, handler] : handlers) {
        g_signal_handler_disconnect(item, handler);
    }
    return answered ? elapsed : -1;
}

// Opening the submenu as the bar does; its "show" asks the page. Also gives the time GTK
// itself takes to pop the menu up.
double open(GtkWidget* barItem, std::vector<double>& popups) {
    // The popup time is taken inside ask and is therefore part of elapsed. After popdown, 50 ms of
    // the main loop let the closing settle before the next timing.
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(barItem));
    double elapsed = untilRenamed(submenu, [&] {
        auto start = Clock::now();
        gtk_menu_popup_at_widget(GTK_MENU(submenu), barItem, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
        popups.push_back(milliseconds(Clock::now() - start));
    });
    gtk_menu_popdown(GTK_MENU(submenu));
    runUntil([] { return false; }, 0.05);
    return elapsed;
}

// The refresh alone: one script for the submenu, or one script per item.
double refresh(zeb::MenuController& controller, GtkWidget* barItem, bool perItem) {
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(barItem));
    return untilRenamed(submenu, [&] {
        if (!perItem) {
            return controller.menuNeedsUpdate(submenu);
        }
        for (GtkWidget* item : childrenOf(submenu)) {
            if (auto* wrapper = zeb::MenuItemProtocol::of(item)) {
                // Children without a wrapper, such as separators, are skipped.
                wrapper->refreshProperties(nullptr);
            }
        }
    });
}

void measure(Bench& bench) {
    auto bar = childrenOf(bench.controller->menuBar());
    // Let the first answers of the build arrive before the openings are timed.
    runUntil([] { return false; }, 1.0);
    // The order is the same for every bar item: open, then one script for the submenu, then one
    // script per item.
    for (int round = 0; round < rounds; ++round) {
        for (GtkWidget* item : bar) {
            bench.opened.push_back(open(item, bench.popups));
            bench.batched.push_back(refresh(*bench.controller, item, false));
            bench.perItem.push_back(refresh(*bench.controller, item, true));
        }
    }
    // This is the time after GTK has shown the menu; for example, 6.0 ms opened with 1.5 ms of
    // popup gives 4.5 ms.
    std::vector<double> afterShown;
    for (size_t i = 0; i < bench.opened.size(); ++i) {
        afterShown.push_back(bench.opened[i] - bench.popups[i]);
    }
    zeb::bench::Report report("menu bar of " + std::to_string(kMenus * (kItemsPerMenu + 1)) + " items in " +
                              std::to_string(kMenus) + " menus");
    // The build is timed once per run, so this figure has a single sample and its spread is that
    // one value.
    report.value("bar built after the page is ready", "ms", {bench.buildMs}, zeb::bench::atMost(50));
    report.info("  of which main-thread CPU", "ms", {bench.buildCpuMs});
    report.value("submenu opened until its answers are applied", "ms", bench.opened, zeb::bench::atMost(10));
    report.info("  of which GTK pops the menu up", "ms", bench.popups);
    report.info("  from the menu shown until applied", "ms", afterShown);
    // The batched refresh meets its goal when its median is no slower than the per-item median.
    report.compare("refresh alone, one script per submenu", "ms", "per item", {bench.batched, bench.perItem},
                   zeb::bench::atMost(1.0));
}

void start(Bench& bench) {
    auto manager = zeb::WebviewManager::shared();
    bench.window = new zeb::Window(bench.application);
    gtk_window_set_default_size(GTK_WINDOW(bench.window->widget()), 1200, 800);
    gtk_container_add(GTK_CONTAINER(bench.window->contentContainer()), GTK_WIDGET(manager->webview()));
    auto& center = zeb::NotificationCenter::defaultCenter();
    const auto* ready = zeb::notification_names::webViewDidCompleteInitialization;
    using Delivery = zeb::NotificationCenter::Delivery;
    // Observers on the main queue run in the order they were added: before and after the
    // controller's own.
    center.addObserver(ready, Delivery::mainQueue, [&bench](const zeb::Notification&) {
        bench.pageReady = Clock::now();
        bench.pageReadyCpuMs = threadCpuMs();
    });
    bench.controller = std::make_unique<zeb::MenuController>(manager, *bench.window);
    // This observer is added after the controller is made. It takes the build time as the
    // difference from the first observer's wall and CPU readings.
    center.addObserver(ready, Delivery::mainQueue, [&bench](const zeb::Notification&) {
        bench.buildMs = milliseconds(Clock::now() - bench.pageReady);
        bench.buildCpuMs = threadCpuMs() - bench.pageReadyCpuMs;
        // measure is posted to the main queue, so it starts after this notification's delivery has
        // returned instead of inside it. Quitting the application afterwards makes
        // g_application_run in main return.
        zeb::MainQueue::async([&bench] {
            measure(bench);
            g_application_quit(G_APPLICATION(bench.application));
        });
    });
    gtk_widget_show_all(bench.window->widget());
    manager->loadStartPage();
}

void prepareBundle(const std::string& root) {
    auto resources = root + "/resources";
    fs::copy(ZEB_RESOURCES, resources, fs::copy_options::recursive);
    fs::copy_file(fs::path(ZEB_BENCH_FIXTURES) / "menu-bench.html", resources + "/sync/webapp/index.html",
                  fs::copy_options::overwrite_existing);
    // menu.json holds the generated 300-item description, written into the copied bundle.
    std::ofstream(resources + "/menu.json") << menuDescription().dump(1);
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        g_setenv(variable, (root + "/" + variable).c_str(), TRUE);
    }
    zeb::Bundle::setMain(resources);
}

} // namespace

int main(int argc, char** argv) {
    if (zeb::bench::quickMode(argc, argv)) {
        rounds = 1;
    }
    gchar* folder = g_dir_make_tmp("zeb-menu-bench-XXXXXX", nullptr);
    std::string root = folder;
    g_free(folder);
    prepareBundle(root);
    // The main queue is adopted before the settings store, the cookies and the data cleaner are
    // created.
    zeb::MainQueue::adoptCurrentThread();
    zeb::DeviceStorageManager settings(zeb::AppDirectories::settingsFile());
    zeb::CookieManager cookies;
    zeb::RequestProxy::setWebsiteDataCleaner(&zeb::WebCommPlatformHandler::shared());
    Bench bench;
    // The application has no identifier and is not unique; activate calls start.
    bench.application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect_swapped(bench.application, "activate", G_CALLBACK(+[](Bench* b) { start(*b); }), &bench);
    // Popping menus up without a triggering event is fine here; GTK warns about it each time.
    g_log_set_handler("Gtk", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    g_application_run(G_APPLICATION(bench.application), 0, nullptr);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    std::fflush(stdout);
    std::_Exit(0);
}
