/*
 * Turns a GIO directory monitor's events into at most one handler call per merge interval. changed
 * filters each event through counts and, if no report is pending, arms a one-shot timeout that
 * runs report. The destructor removes a pending timeout and disconnects the monitor, so no
 * callback reaches a destroyed watcher.
 */
#include "pictures/folders/DirectoryWatcher.h"

#include "core/Log.h"

namespace zeb {
namespace {

// Names starting with '.' are hidden, and a null file or name counts as hidden.
bool isVisible(GFile* file) {
    if (!file) {
        return false;
    }
    gchar* name = g_file_get_basename(file);
    bool visible = name && name[0] != '.';
    g_free(name);
    return visible;
}

} // namespace

DirectoryWatcher::DirectoryWatcher(const std::string& path, Handler handler, std::chrono::milliseconds mergeInterval)
    : path_(path), handler_(std::move(handler)), mergeInterval_(mergeInterval) {
    GFile* folder = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    monitor_ = g_file_monitor_directory(folder, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
    g_object_unref(folder);
    if (!monitor_) {
        ZLOG_ERROR("Cannot watch folder {}: {}", path, error ? error->message : "");
        g_clear_error(&error);
        return;
    }
    g_signal_connect(monitor_, "changed", G_CALLBACK(changed), this);
}

DirectoryWatcher::~DirectoryWatcher() {
    if (pendingReport_) {
        g_source_remove(pendingReport_);
    }
    if (monitor_) {
        g_signal_handlers_disconnect_by_data(monitor_, this);
        g_file_monitor_cancel(monitor_);
        g_object_unref(monitor_);
    }
}

bool DirectoryWatcher::counts(GFileMonitorEvent event, GFile* file, GFile* otherFile) {
    switch (event) {
    case G_FILE_MONITOR_EVENT_CREATED:
    case G_FILE_MONITOR_EVENT_DELETED:
    case G_FILE_MONITOR_EVENT_MOVED_IN:
    case G_FILE_MONITOR_EVENT_MOVED_OUT:
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
        return isVisible(file);
    case G_FILE_MONITOR_EVENT_RENAMED:
        return isVisible(file) || isVisible(otherFile);
    // An unmount changes the listing, whatever file it names.
    case G_FILE_MONITOR_EVENT_UNMOUNTED:
        return true;
    default:
        return false;
    }
}

void DirectoryWatcher::changed(GFileMonitor*, GFile* file, GFile* otherFile, GFileMonitorEvent event,
                               gpointer self) {
    auto* watcher = static_cast<DirectoryWatcher*>(self);
    // Events arriving while a report is pending merge into it: the first counting event at time t
    // starts the timer, and everything up to t + mergeInterval yields one report.
    if (watcher->pendingReport_ || !counts(event, file, otherFile)) {
        return;
    }
    watcher->pendingReport_ =
        g_timeout_add(static_cast<guint>(watcher->mergeInterval_.count()), &DirectoryWatcher::report, watcher);
}

gboolean DirectoryWatcher::report(gpointer self) {
    auto* watcher = static_cast<DirectoryWatcher*>(self);
    // This is cleared first, so events after this report arm a new timer, and a destructor run
    // from within the handler does not remove this source by its id.
    watcher->pendingReport_ = 0;
    // The handler may replace this watcher, which destroys it: nothing is touched afterwards.
    watcher->handler_(*watcher);
    return G_SOURCE_REMOVE;
}

} // namespace zeb
