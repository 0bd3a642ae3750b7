#pragma once

#include "pictures/folders/Watcher.h"

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <string>

namespace zeb {

// Watches one folder on the main loop and reports changes of what it lists: entries added,
// removed, renamed, moved in or out, or written. The burst of events one user action causes
// (a copy of many files, a save through a temporary file) becomes one report after
// `mergeInterval`. Hidden entries do not count. Created and destroyed on the main thread.
class DirectoryWatcher : public Watcher {
public:
    using Handler = std::function<void(DirectoryWatcher&)>;
    static constexpr std::chrono::milliseconds defaultMergeInterval{250};

    DirectoryWatcher(const std::string& path, Handler handler,
                     std::chrono::milliseconds mergeInterval = defaultMergeInterval);
    ~DirectoryWatcher() override;
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    // False when the folder could not be watched; such a watcher never reports.
    bool isWatching() const { return monitor_ != nullptr; }
    const std::string& path() const { return path_; }

    // Whether an event changes what the folder lists.
    static bool counts(GFileMonitorEvent event, GFile* file, GFile* otherFile);

private:
    static void changed(GFileMonitor* monitor, GFile* file, GFile* otherFile, GFileMonitorEvent event,
                        gpointer self);
    static gboolean report(gpointer self);

    std::string path_;
    Handler handler_;
    std::chrono::milliseconds mergeInterval_;
    GFileMonitor* monitor_ = nullptr;
    guint pendingReport_ = 0;
};

} // namespace zeb
