#include "core/queues/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zeb {
namespace {

// One call's pieces: claimed one at a time by whichever thread is free.
struct Share {
    std::size_t count = 0;
    const std::function<void(std::size_t)>* work = nullptr;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;

    void takePieces() {
        std::size_t completed = 0;
        for (auto i = next++; i < count; i = next++) {
            (*work)(i);
            ++completed;
        }
        if (completed > 0) {
            std::lock_guard lock(mutex);
            done += completed;
            if (done == count) {
                finished.notify_all();
            }
        }
    }
};

// Threads kept for the whole run: starting threads for every call costs more than small work.
class Helpers {
public:
    static Helpers& shared() {
        static auto* helpers = new Helpers(std::max(1u, std::thread::hardware_concurrency()) - 1);
        return *helpers;
    }
    std::size_t size() const { return threads_.size(); }
    void offer(const std::shared_ptr<Share>& share, std::size_t helpers) {
        {
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < helpers; ++i) {
                offered_.push_back(share);
            }
        }
        wake_.notify_all();
    }

private:
    explicit Helpers(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            threads_.emplace_back([this] { run(); });
            threads_.back().detach();
        }
    }
    void run() {
        for (;;) {
            std::shared_ptr<Share> share;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !offered_.empty(); });
                share = std::move(offered_.front());
                offered_.pop_front();
            }
            share->takePieces();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Share>> offered_;
    std::vector<std::thread> threads_;
};

} // namespace

void ParallelWork::forEach(std::size_t count, const std::function<void(std::size_t)>& work) {
    if (count == 0) {
        return;
    }
    auto share = std::make_shared<Share>();
    share->count = count;
    share->work = &work;
    auto& helpers = Helpers::shared();
    helpers.offer(share, std::min(helpers.size(), count - 1));
    share->takePieces();
    // Pieces a helper claimed may still run; the work and its captures live until they end. A
    // helper that comes late finds nothing left and never touches the work.
    std::unique_lock lock(share->mutex);
    share->finished.wait(lock, [&] { return share->done == share->count; });
}

} // namespace zeb
