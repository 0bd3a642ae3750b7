/*
 * A fixed pool of detached worker threads that take queued work from one shared deque in arrival
 * order and run it concurrently.
 */
#include "core/queues/BackgroundQueue.h"

#include <algorithm>

namespace zeb {

BackgroundQueue& BackgroundQueue::shared() {
    // Never destroyed: work may still be running while the process exits.
    static auto* queue = new BackgroundQueue(std::max(4u, std::thread::hardware_concurrency()));
    return *queue;
}

BackgroundQueue::BackgroundQueue(unsigned threadCount) {
    for (unsigned i = 0; i < threadCount; ++i) {
        workers_.emplace_back([this] { run(); });
        workers_.back().detach();
    }
}

void BackgroundQueue::async(Work work) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void BackgroundQueue::run() {
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !items_.empty(); });
            work = std::move(items_.front());
            items_.pop_front();
        }
        // Runs outside the lock, so other workers can take the next items meanwhile.
        work();
    }
}

} // namespace zeb
