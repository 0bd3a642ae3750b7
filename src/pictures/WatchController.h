#pragma once

#include "pictures/Watcher.h"

#include <memory>

namespace zeb {

// Holds the one watcher of the program: watching a folder replaces (and so stops) the watcher
// of the folder watched before. Used from the main thread.
class WatchController {
public:
    static WatchController& shared();

    void setCurrentWatcher(std::unique_ptr<Watcher> watcher) { currentWatcher_ = std::move(watcher); }
    Watcher* currentWatcher() const { return currentWatcher_.get(); }

private:
    std::unique_ptr<Watcher> currentWatcher_;
};

} // namespace zeb
