/*
 * Watches a database file and calls a handler when what the caller's read returns differs from the
 * last result. GIO events reach onChanged, which passes the path to changed. After filtering,
 * changed calls scheduleCheck to arm one timer per burst; check then runs startCheck, which reads
 * off the main thread, and checked compares and reports back on the main thread. checking_,
 * changedWhileChecking_ and pendingCheck_ keep at most one timer and one read outstanding.
 */
#include "photolibraries/LibraryDatabaseWatcher.h"

#include "core/queues/BackgroundQueue.h"
#include "core/Log.h"
#include "core/queues/MainQueue.h"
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

LibraryDatabaseWatcher::LibraryDatabaseWatcher(std::string databasePath, ContentOf contentOf,
                                               std::function<void()> handler, std::chrono::milliseconds mergeInterval)
    : databasePath_(std::move(databasePath)), contentOf_(std::move(contentOf)), handler_(std::move(handler)),
      mergeInterval_(mergeInterval), lastCounter_(LiveDatabaseReader::changeCounterOf(databasePath_)) {
    auto folder = std::filesystem::path(databasePath_).parent_path().string();
    GFile* file = g_file_new_for_path(folder.c_str());
    GError* error = nullptr;
    monitor_ = g_file_monitor_directory(file, G_FILE_MONITOR_NONE, nullptr, &error);
    g_object_unref(file);
    if (!monitor_) {
        ZLOG_ERROR("Cannot watch {}: {}", folder, error ? error->message : "");
        g_clear_error(&error);
        // Without a monitor no check is ever started, so the handler is never called.
        return;
    }
    g_signal_connect(monitor_, "changed", G_CALLBACK(onChanged), this);
    // The content as it is now, to tell later whether a write changed it.
    startCheck();
}

LibraryDatabaseWatcher::~LibraryDatabaseWatcher() {
    *alive_ = false;
    if (pendingCheck_) {
        g_source_remove(pendingCheck_);
    }
    if (monitor_) {
        g_signal_handlers_disconnect_by_data(monitor_, this);
        g_file_monitor_cancel(monitor_);
        g_object_unref(monitor_);
    }
}

void LibraryDatabaseWatcher::changed(const std::string& path) {
    // Commits to a write-ahead log leave the header alone, so any change of the log file schedules
    // a check.
    if (path == databasePath_ + "-wal") {
        scheduleCheck();
        return;
    }
    if (path != databasePath_ && path != databasePath_ + "-journal") {
        return;
    }
    auto counter = LiveDatabaseReader::changeCounterOf(databasePath_);
    // An unreadable header gives no counter and is ignored; counter 41 then 42 schedules a check,
    // and a later event still at 42 does not.
    if (counter && counter != lastCounter_) {
        lastCounter_ = counter;
        scheduleCheck();
    }
}

void LibraryDatabaseWatcher::scheduleCheck() {
    if (checking_) {
        changedWhileChecking_ = true;
        return;
    }
    // An armed timer is left as it is, so all the writes of a burst within mergeInterval_ end in
    // one check.
    if (!pendingCheck_) {
        pendingCheck_ = g_timeout_add(static_cast<guint>(mergeInterval_.count()), &LibraryDatabaseWatcher::check, this);
    }
}

int LibraryDatabaseWatcher::check(void* self) {
    auto* watcher = static_cast<LibraryDatabaseWatcher*>(self);
    watcher->pendingCheck_ = 0;
    watcher->startCheck();
    return G_SOURCE_REMOVE;
}

void LibraryDatabaseWatcher::startCheck() {
    checking_ = true;
    changedWhileChecking_ = false;
    BackgroundQueue::shared().async([this, alive = alive_, contentOf = contentOf_] {
        auto content = contentOf();
        MainQueue::async([this, alive, content] {
            if (*alive) {
                checked(content);
            }
        });
    });
}

void LibraryDatabaseWatcher::checked(std::optional<std::uint64_t> content) {
    checking_ = false;
    // With readRetries 8, failures one to eight in a row each retry after the interval; the ninth
    // stops retrying until a read succeeds again.
    bool retry = !content && ++failedReads_ <= readRetries;
    if (content) {
        failedReads_ = 0;
        // The first content read is where changes are counted from.
        bool report = content_ && content != content_;
        content_ = content;
        if (report) {
            handler_();
        }
    }
    if (retry || changedWhileChecking_) {
        scheduleCheck();
    }
}

} // namespace zeb
