#pragma once

#include "pictures/Watcher.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

typedef struct _GFileMonitor GFileMonitor;
typedef struct _GFile GFile;

namespace zeb {

// Reports changes of a photo manager's database: a monitor on its folder, filtered by the
// header's change counter (a commit with a rollback journal moves it) or by a change of the
// write-ahead log. Reports run on the thread that created the watcher, which must run a main
// loop (the main thread).
class LibraryDatabaseWatcher : public Watcher {
public:
    LibraryDatabaseWatcher(std::string databasePath, std::function<void()> handler);
    ~LibraryDatabaseWatcher() override;
    LibraryDatabaseWatcher(const LibraryDatabaseWatcher&) = delete;
    LibraryDatabaseWatcher& operator=(const LibraryDatabaseWatcher&) = delete;

    // Called for a file of the folder that changed.
    void changed(const std::string& path);

private:
    std::string databasePath_;
    std::function<void()> handler_;
    std::optional<std::uint32_t> lastCounter_;
    GFileMonitor* monitor_ = nullptr;
};

} // namespace zeb
