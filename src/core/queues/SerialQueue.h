#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zeb {

// A serial work queue: one worker thread runs the queued work in order.
class SerialQueue {
public:
    using Work = std::function<void()>;

    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Work work);
    // Runs the work on the queue and waits for it; runs it directly when called from the queue.
    void sync(const Work& work);
    bool isCurrent() const;
    const std::string& label() const { return label_; }

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> items_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace zeb
