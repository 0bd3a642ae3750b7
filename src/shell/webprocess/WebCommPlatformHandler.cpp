/*
 * Clears chosen kinds of website data from the shared data manager without blocking. It also
 * counts the full cleanings still running, so that work passed to whenIdle waits until every one
 * of them has finished.
 */
#include "shell/webprocess/WebCommPlatformHandler.h"

#include "core/Log.h"
#include "shell/webview/CookieManager.h"

#include <webkit2/webkit2.h>

namespace zeb {
namespace {

using Finished = std::function<void()>;

void clearWebsiteData(WebKitWebsiteDataTypes types, Finished finished) {
    webkit_website_data_manager_clear(
        CookieManager::shared().websiteDataStore(), types, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back ownership of the heap copy made below, so the callback is freed even when
            // the clearing fails; the finish runs in both cases.
            std::unique_ptr<Finished> callback(static_cast<Finished*>(data));
            GError* error = nullptr;
            if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error)) {
                ZLOG_ERROR("Could not clean the website data: {}", error->message);
                g_error_free(error);
            }
            (*callback)();
        },
        new Finished(std::move(finished)));
}

} // namespace

WebCommPlatformHandler& WebCommPlatformHandler::shared() {
    // Never deleted, so the `this` captured by a cleaning's callback stays valid.
    static auto* handler = new WebCommPlatformHandler;
    return *handler;
}

void WebCommPlatformHandler::cleanWebviewCache() {
    auto types = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                                     WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE);
    clearWebsiteData(types, [] { ZLOG_INFO("Webview cache cleaned"); });
}

void WebCommPlatformHandler::cleanAllWebsiteData() {
    ++pendingFullCleanings_;
    clearWebsiteData(WEBKIT_WEBSITE_DATA_ALL, [this] {
        ZLOG_INFO("Webview cleaned");
        fullCleaningFinished();
    });
}

void WebCommPlatformHandler::whenIdle(std::function<void()> work) {
    if (pendingFullCleanings_ == 0) {
        work();
        return;
    }
    waiting_.push_back(std::move(work));
}

void WebCommPlatformHandler::fullCleaningFinished() {
    // With two overlapping full cleanings the count goes 2, 1, 0, and the waiting work runs only
    // after the second one ends.
    if (--pendingFullCleanings_ > 0) {
        return;
    }
    // The list is moved out before any work runs, so work that calls whenIdle or starts a new
    // cleaning does not change the list being walked.
    auto ready = std::move(waiting_);
    waiting_.clear();
    for (auto& work : ready) {
        work();
    }
}

} // namespace zeb
