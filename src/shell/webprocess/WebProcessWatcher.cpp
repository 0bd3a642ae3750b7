/*
 * Listens to a web view's load and process-termination signals. Both forget the close handlers; a
 * termination also reloads through the given callback, spaced out by a monotonic timestamp of the
 * last reload.
 */
#include "shell/webprocess/WebProcessWatcher.h"

#include "core/Log.h"
#include "shell/app/CloseManager.h"

#include <webkit2/webkit2.h>

namespace zeb {
namespace {

const char* reasonText(int reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return "exceeded its memory limit";
    default:
        return "was ended";
    }
}

} // namespace

WebProcessWatcher::WebProcessWatcher(WebKitWebView* webview, Reload reload) : reload_(std::move(reload)) {
    // The watcher is passed without a reference, so it must outlive the web view's signals.
    g_signal_connect(webview, "load-changed", G_CALLBACK(loadChanged), this);
    g_signal_connect(webview, "web-process-terminated", G_CALLBACK(processTerminated), this);
}

void WebProcessWatcher::loadChanged(WebKitWebView*, int event, WebProcessWatcher*) {
    if (event == WEBKIT_LOAD_COMMITTED) {
        CloseManager::shared().forgetHandlers();
    }
}

void WebProcessWatcher::processTerminated(WebKitWebView*, int reason, WebProcessWatcher* watcher) {
    CloseManager::shared().forgetHandlers();
    auto now = g_get_monotonic_time();
    // Example: after a reload at 10 s, a crash at 40 s (30 s later) is only logged, and a crash at
    // 75 s reloads. The first termination always reloads.
    bool mayReload = watcher->lastReload_ == 0 ||
                     now - watcher->lastReload_ >= static_cast<std::int64_t>(reloadIntervalSeconds * G_USEC_PER_SEC);
    ZLOG_ERROR("The web process of the page {}; {}", reasonText(reason),
               mayReload ? "loading the start page again" : "not reloading again within a minute");
    if (mayReload) {
        watcher->lastReload_ = now;
        watcher->reload_();
    }
}

} // namespace zeb
