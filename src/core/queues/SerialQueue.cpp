/*
 * One thread runs work in the order it was queued. The destructor lets that thread finish
 * everything already queued before it stops.
 */
#include "core/queues/SerialQueue.h"

#include <future>

namespace zeb {

// worker_ is declared last, so the thread starts only after the mutex, deque and flag exist.
SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), worker_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) {
        // Joining its own thread would deadlock, so a queue destroyed from within its own work
        // detaches the thread instead.
        if (isCurrent()) {
            worker_.detach();
        } else {
            worker_.join();
        }
    }
}

void SerialQueue::async(Work work) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const Work& work) {
    // Waiting on the queue from inside it would never end, so the work runs here directly.
    if (isCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    async([&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == worker_.get_id();
}

void SerialQueue::run() {
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !items_.empty(); });
            // Returns only when stopping and empty, so queued work still runs after the destructor
            // has begun.
            if (items_.empty()) {
                return;
            }
            work = std::move(items_.front());
            items_.pop_front();
        }
        work();
    }
}

} // namespace zeb
