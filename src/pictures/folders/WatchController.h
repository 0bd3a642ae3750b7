#pragma once

#include "pictures/folders/Watcher.h"

#include <cstdint>
#include <memory>

namespace zeb {

// Holds the one watcher of the program: watching a folder replaces (and so stops) the watcher
// of the folder watched before. Used from the main thread.
class WatchController {
public:
    static WatchController& shared();

    // Numbers each request to watch in the order they came, so that a folder found later than
    // one asked for after it (a library folder is looked up off the main thread) is not watched.
    std::uint64_t numberRequest() { return ++lastRequest_; }
    bool isLatestRequest(std::uint64_t request) const { return request == lastRequest_; }

    void setCurrentWatcher(std::unique_ptr<Watcher> watcher) { currentWatcher_ = std::move(watcher); }
    Watcher* currentWatcher() const { return currentWatcher_.get(); }

private:
    std::unique_ptr<Watcher> currentWatcher_;
    std::uint64_t lastRequest_ = 0;
};

} // namespace zeb
