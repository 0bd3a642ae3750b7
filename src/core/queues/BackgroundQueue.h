/*
 * Declares the process-wide worker pool; instances come only from shared().
 */
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zeb {

// The shared concurrent background queue of user-initiated priority.
class BackgroundQueue {
public:
    using Work = std::function<void()>;

    static BackgroundQueue& shared();
    void async(Work work);

private:
    explicit BackgroundQueue(unsigned threadCount);
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_; workers wait on wake_ until it holds work.
    std::deque<Work> items_;
    std::vector<std::thread> workers_;
};

} // namespace zeb
