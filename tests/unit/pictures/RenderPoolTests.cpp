/*
 * Checks two rules of the render pool. Requests for an output path whose render is already under
 * way share that one run and all receive its result. No more renders run at once than the pool's
 * thread count. Each completion receives the Result returned by the work.
 */
#include "pictures/render/RenderPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

namespace zeb {
namespace {

TEST(RenderPool, ARenderAlreadyUnderWayIsWaitedForNotRepeated) {
    RenderPool pool(2);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> runs{0};
    // Every run for a.jpg blocks here until release is set. The three requests therefore overlap,
    // and the later two must join the first run.
    auto work = [&] {
        ++runs;
        released.wait();
        return RenderPool::Result(std::string("/cache/a.jpg"));
    };
    std::vector<std::promise<std::string>> answers(3);
    for (auto& answer : answers) {
        pool.render("/cache/a.jpg", work, [&answer](const RenderPool::Result& r) { answer.set_value(*r); });
    }
    std::promise<std::string> other;
    // b.jpg completes while a.jpg is still blocked, so a key that is busy leaves the pool's second
    // thread free for other keys.
    pool.render("/cache/b.jpg", [] { return RenderPool::Result(std::string("/cache/b.jpg")); },
                [&](const RenderPool::Result& r) { other.set_value(*r); });
    EXPECT_EQ(other.get_future().get(), "/cache/b.jpg"); // other files do not wait
    release.set_value();
    for (auto& answer : answers) {
        EXPECT_EQ(answer.get_future().get(), "/cache/a.jpg");
    }
    EXPECT_EQ(runs, 1);

    // Once finished, the same file may be rendered again.
    std::promise<void> again;
    // After the first run has finished, a new request for a.jpg runs the work again instead of
    // reusing the old result.
    pool.render("/cache/a.jpg", work, [&](const RenderPool::Result&) { again.set_value(); });
    again.get_future().wait();
    EXPECT_EQ(runs, 2);
}

TEST(RenderPool, RunsAtMostItsThreadCountAtOnce) {
    RenderPool pool(2);
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    std::vector<std::promise<void>> done(8);
    for (int i = 0; i < 8; ++i) {
        pool.render(
            "/cache/" + std::to_string(i),
            [&] {
                // Raises peak to the highest running count seen. compare_exchange_weak refreshes
                // seen on failure, so the loop retries only while now still exceeds the stored
                // peak.
                int now = ++running;
                int seen = peak.load();
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                }
                // The sleep keeps the renders overlapping, so with eight queued the peak reaches
                // the limit of 2.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                --running;
                return RenderPool::Result(std::string());
            },
            [&done, i](const RenderPool::Result&) { done[static_cast<std::size_t>(i)].set_value(); });
    }
    for (auto& d : done) {
        d.get_future().wait();
    }
    EXPECT_EQ(peak, 2);
}

} // namespace
} // namespace zeb
