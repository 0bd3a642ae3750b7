/*
 * Watches a folder tree with one GIO directory monitor per folder. Each change restarts a single
 * timer, so the reload callback runs once, settleMilliseconds after the last change in a burst.
 * Folders are walked recursively at construction, and folders that are created or moved in later
 * are added when their events arrive. The destructor removes any pending timer and disconnects and
 * cancels every monitor, so no callback reaches a destroyed object.
 */
#include "shell/webview/WebAppReloader.h"

#include "core/Log.h"

#include <gio/gio.h>

#include <filesystem>

namespace zeb {
namespace {

// Hidden folders (version control) and installed packages change without the page changing,
// and a package tree would use up the watches the system allows.
bool isWatched(const std::filesystem::path& folder) {
    // Example: a folder ending in .git has the name ".git" and is skipped. An empty name, as from
    // a trailing separator, is also skipped.
    auto name = folder.filename().string();
    return !name.empty() && name.front() != '.' && name != "node_modules";
}

} // namespace

WebAppReloader::WebAppReloader(std::string folder, std::function<void()> reload) : reload_(std::move(reload)) {
    watchTree(folder);
}

WebAppReloader::~WebAppReloader() {
    if (timer_) {
        g_source_remove(timer_);
    }
    for (auto* monitor : monitors_) {
        g_signal_handlers_disconnect_by_data(monitor, this);
        g_file_monitor_cancel(monitor);
        g_object_unref(monitor);
    }
}

void WebAppReloader::watchTree(const std::string& folder) {
    GFile* file = g_file_new_for_path(folder.c_str());
    GError* error = nullptr;
    // If a monitor cannot be made, the folder is logged and skipped together with its subfolders,
    // and the rest of the tree is still watched.
    GFileMonitor* monitor = g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
    g_object_unref(file);
    if (!monitor) {
        ZLOG_WARNING("Cannot watch {} for changes: {}", folder, error ? error->message : "unknown error");
        g_clear_error(&error);
        return;
    }
    g_signal_connect(monitor, "changed", G_CALLBACK(onChanged), this);
    monitors_.push_back(monitor);
    std::error_code listingError;
    // Listing errors go to listingError, so a folder that cannot be opened gives no entries
    // instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, listingError)) {
        std::error_code statusError;
        // Links are not followed: a link to a big tree (or to the folder itself) is not watched.
        if (entry.symlink_status(statusError).type() == std::filesystem::file_type::directory &&
            isWatched(entry.path())) {
            watchTree(entry.path().string());
        }
    }
}

void WebAppReloader::onChanged(GFileMonitor*, GFile* file, GFile*, int event, void* self) {
    static_cast<WebAppReloader*>(self)->changed(file, event);
}

void WebAppReloader::changed(GFile* file, int event) {
    // Changes that touch only attributes, such as permissions or timestamps, do not schedule a
    // reload.
    if (event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED) {
        return;
    }
    if (event == G_FILE_MONITOR_EVENT_CREATED || event == G_FILE_MONITOR_EVENT_MOVED_IN) {
        char* path = g_file_get_path(file);
        std::error_code error;
        // Using symlink_status means a new link to a folder is not watched, the same rule
        // watchTree applies.
        if (path && isWatched(path) && std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) {
            watchTree(path);
        }
        g_free(path);
    }
    scheduleReload();
}

void WebAppReloader::scheduleReload() {
    // Each change pushes the deadline back. Example: changes at 0, 100 and 200 ms give one reload
    // at 450 ms.
    if (timer_) {
        g_source_remove(timer_);
    }
    timer_ = g_timeout_add(settleMilliseconds, [](gpointer self) -> gboolean {
        auto* reloader = static_cast<WebAppReloader*>(self);
        // timer_ is cleared before reloading so the destructor does not try to remove a source
        // that has already ended.
        reloader->timer_ = 0;
        reloader->reload_();
        return G_SOURCE_REMOVE;
    }, this);
}

} // namespace zeb
