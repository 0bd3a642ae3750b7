#pragma once

#include "pictures/folders/Watcher.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _GFileMonitor GFileMonitor;

namespace zeb {

// Reports changes of what one view of a photo manager's database shows (an album, the root
// folders). A monitor on the database's folder notices writes, filtered by the header's change
// counter (a commit with a rollback journal moves it) or by a change of the write-ahead log;
// the writes of one burst are merged over `mergeInterval`; then `contentOf` is read off the
// main thread, and only a content other than the last one is reported. A content that cannot
// be read now is tried again after the interval, a few times. Created, reporting and destroyed
// on the main thread.
class LibraryDatabaseWatcher : public Watcher {
public:
    // A digest of the watched content read consistently now; none when it cannot be read.
    using ContentOf = std::function<std::optional<std::uint64_t>()>;
    static constexpr std::chrono::milliseconds defaultMergeInterval{250};
    static constexpr int readRetries = 8;

    LibraryDatabaseWatcher(std::string databasePath, ContentOf contentOf, std::function<void()> handler,
                           std::chrono::milliseconds mergeInterval = defaultMergeInterval);
    ~LibraryDatabaseWatcher() override;
    LibraryDatabaseWatcher(const LibraryDatabaseWatcher&) = delete;
    LibraryDatabaseWatcher& operator=(const LibraryDatabaseWatcher&) = delete;

    // Called for a file of the folder that changed.
    void changed(const std::string& path);

private:
    struct State;

    void scheduleCheck();
    static int check(void* self);
    void startCheck();
    void checked(std::optional<std::uint64_t> content);

    std::string databasePath_;
    ContentOf contentOf_;
    std::function<void()> handler_;
    std::chrono::milliseconds mergeInterval_;
    std::optional<std::uint32_t> lastCounter_;
    GFileMonitor* monitor_ = nullptr;
    unsigned pendingCheck_ = 0;
    bool checking_ = false;
    bool changedWhileChecking_ = false;
    int failedReads_ = 0;
    std::optional<std::uint64_t> content_;
    // Shared with the reads in flight, which must not report to a watcher that is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zeb
