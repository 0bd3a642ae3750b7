/*
 * Each render goes through this file's queue to a fixed set of worker threads, and requests for
 * the same destination are merged while one is pending. `render` records a completion per
 * destination and queues work only for the first. A worker takes a job and runs it outside the
 * lock, then `finish` hands the one result to every completion gathered meanwhile. Queued jobs
 * still run after the destructor sets `stopping_`.
 */
#include "pictures/render/RenderPool.h"

#include <algorithm>

namespace zeb {

RenderPool& RenderPool::shared() {
    // Never destroyed: renders may still run while the process exits.
    static auto* pool = new RenderPool(std::max(1u, std::thread::hardware_concurrency()));
    return *pool;
}

RenderPool::RenderPool(unsigned threadCount) {
    for (unsigned i = 0; i < threadCount; ++i) {
        workers_.emplace_back([this] { run(); });
    }
}

// `stopping_` is set under the lock so a worker between its check and its wait cannot miss the
// wake.
RenderPool::~RenderPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
}

void RenderPool::render(const std::string& destination, Work work, Completion completion) {
    {
        std::lock_guard lock(mutex_);
        auto& completions = waiting_[destination];
        completions.push_back(std::move(completion));
        // A second request for a destination already waiting only adds its completion, so the work
        // runs once and both completions get the same result.
        if (completions.size() > 1) {
            return;
        }
        queue_.push_back({destination, std::move(work)});
    }
    wake_.notify_one();
}

void RenderPool::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // The work runs unlocked so other threads can queue and take jobs meanwhile.
        finish(job.destination, job.work());
    }
}

void RenderPool::finish(const std::string& destination, const Result& result) {
    std::vector<Completion> completions;
    {
        std::lock_guard lock(mutex_);
        auto entry = waiting_.find(destination);
        completions = std::move(entry->second);
        waiting_.erase(entry);
    }
    // Completions run after the lock is released, so one may call `render` again, even for this
    // destination, which starts a new entry.
    for (auto& completion : completions) {
        completion(result);
    }
}

} // namespace zeb
