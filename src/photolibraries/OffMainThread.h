#pragma once

#include "core/queues/BackgroundQueue.h"
#include "core/queues/MainQueue.h"

#include <functional>

namespace zeb {

// Runs `work` at once on a background thread, else on the shared background queue: a read of
// a photo manager's database may wait for its writes, which the window must never do.
inline void offMainThread(std::function<void()> work) {
    if (MainQueue::isMainThread()) {
        BackgroundQueue::shared().async(std::move(work));
    } else {
        work();
    }
}

} // namespace zeb
