#pragma once

#include "pictures/model/PictureError.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zeb {

// The program's one bounded pool of render threads. A render asked for while the same output
// file is queued or being rendered waits for that render instead of decoding again.
class RenderPool {
public:
    using Result = PictureResult<std::string>;
    using Work = std::function<Result()>;
    using Completion = std::function<void(const Result&)>;

    static RenderPool& shared();
    explicit RenderPool(unsigned threadCount);
    ~RenderPool();
    RenderPool(const RenderPool&) = delete;
    RenderPool& operator=(const RenderPool&) = delete;

    // Completions run on a pool thread.
    void render(const std::string& destination, Work work, Completion completion);
    unsigned threadCount() const { return static_cast<unsigned>(workers_.size()); }

private:
    struct Job {
        std::string destination;
        Work work;
    };

    void run();
    void finish(const std::string& destination, const Result& result);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::map<std::string, std::vector<Completion>> waiting_; // by destination
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace zeb
