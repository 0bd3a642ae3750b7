#include "photolibraries/LibraryDatabaseWatcher.h"

#include "core/Log.h"
#include "photolibraries/LiveDatabaseReader.h"

#include <gio/gio.h>

#include <filesystem>

namespace zeb {
namespace {

void onChanged(GFileMonitor*, GFile* file, GFile*, GFileMonitorEvent event, gpointer self) {
    if (event != G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT && event != G_FILE_MONITOR_EVENT_CREATED &&
        event != G_FILE_MONITOR_EVENT_DELETED && event != G_FILE_MONITOR_EVENT_CHANGED) {
        return;
    }
    gchar* path = g_file_get_path(file);
    if (path) {
        static_cast<LibraryDatabaseWatcher*>(self)->changed(path);
    }
    g_free(path);
}

} // namespace

LibraryDatabaseWatcher::LibraryDatabaseWatcher(std::string databasePath, std::function<void()> handler)
    : databasePath_(std::move(databasePath)), handler_(std::move(handler)),
      lastCounter_(LiveDatabaseReader::changeCounterOf(databasePath_)) {
    auto folder = std::filesystem::path(databasePath_).parent_path().string();
    GFile* file = g_file_new_for_path(folder.c_str());
    GError* error = nullptr;
    monitor_ = g_file_monitor_directory(file, G_FILE_MONITOR_NONE, nullptr, &error);
    g_object_unref(file);
    if (!monitor_) {
        ZLOG_ERROR("Cannot watch {}: {}", folder, error ? error->message : "");
        g_clear_error(&error);
        return;
    }
    g_signal_connect(monitor_, "changed", G_CALLBACK(onChanged), this);
}

LibraryDatabaseWatcher::~LibraryDatabaseWatcher() {
    if (monitor_) {
        g_signal_handlers_disconnect_by_data(monitor_, this);
        g_file_monitor_cancel(monitor_);
        g_object_unref(monitor_);
    }
}

void LibraryDatabaseWatcher::changed(const std::string& path) {
    if (path == databasePath_ + "-wal") {
        handler_();
        return;
    }
    if (path != databasePath_ && path != databasePath_ + "-journal") {
        return;
    }
    auto counter = LiveDatabaseReader::changeCounterOf(databasePath_);
    if (counter && counter != lastCounter_) {
        lastCounter_ = counter;
        handler_();
    }
}

} // namespace zeb
