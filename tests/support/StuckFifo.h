#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeb::test {

// A FIFO nobody writes to. Code that waits on it would hang the test for good, so a watchdog
// releases such a reader after a few seconds and records that it had to.
class StuckFifo {
public:
    explicit StuckFifo(std::string path, std::chrono::seconds patience = std::chrono::seconds(5))
        : path_(std::move(path)) {
        mkfifo(path_.c_str(), 0600);
        watchdog_ = std::thread([this, patience] {
            std::unique_lock lock(mutex_);
            if (!done_.wait_for(lock, patience, [this] { return finished_; })) {
                hadToRelease_ = true;
                // Opening for reading and writing never waits; a blocked reader sees end of file.
                int descriptor = open(path_.c_str(), O_RDWR | O_CLOEXEC);
                if (descriptor >= 0) {
                    close(descriptor);
                }
            }
        });
    }
    ~StuckFifo() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        watchdog_.join();
        unlink(path_.c_str());
    }

    const std::string& path() const { return path_; }
    // Whether something waited on the FIFO long enough for the watchdog to step in.
    bool blockedSomeone() const { return hadToRelease_; }

private:
    std::string path_;
    std::atomic<bool> hadToRelease_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watchdog_;
};

} // namespace zeb::test
