/*
 * Checks the two queue kinds. MainQueue runs work on the main thread in the order it was queued,
 * from any thread, and never runs work inside async; runUntil and drain run that work on the
 * calling main thread. SerialQueue runs work one item at a time, in order, on a thread of its own.
 * Its sync waits for earlier work and for its own, and runs directly when called from the queue
 * itself.
 */
#include "core/queues/MainQueue.h"
#include "core/queues/SerialQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace zeb {
namespace {

TEST(MainQueue, RunsWorkFromSeveralThreadsInTheOrderItWasQueued) {
    constexpr int kThreads = 4;
    constexpr int kItemsPerThread = 500;
    constexpr size_t kTotal = kThreads * kItemsPerThread;

    // Each item draws a ticket while holding the lock under which it is queued, so the tickets
    // give the order in which the queue received the work.
    std::mutex queueing;
    int nextTicket = 0;
    std::vector<int> ran;
    std::atomic<bool> ranOffMainThread{false};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kItemsPerThread; ++i) {
                std::lock_guard lock(queueing);
                int ticket = nextTicket++;
                // ran is touched only by the work, which runs on the main thread, so it needs no
                // lock.
                MainQueue::async([&ran, &ranOffMainThread, ticket] {
                    if (!MainQueue::isMainThread()) {
                        ranOffMainThread = true;
                    }
                    ran.push_back(ticket);
                });
            }
        });
    }
    // The main thread runs the queue while the other threads are still queueing.
    bool finished = MainQueue::runUntil([&] { return ran.size() == kTotal; }, 20);
    // Joining only after runUntil lets queueing and running overlap.
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(finished) << ran.size() << " of " << kTotal << " items ran";

    // Tickets run from 0 to kTotal - 1, so the expected order is that sequence.
    std::vector<int> expected(kTotal);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ran, expected);
    EXPECT_FALSE(ranOffMainThread);
}

TEST(MainQueue, WorkQueuedOnTheMainThreadRunsLaterAfterWorkQueuedBeforeIt) {
    std::vector<int> order;
    MainQueue::async([&] {
        order.push_back(1);
        // Work queued while the queue runs goes after the item already waiting, which gives 1, 2,
        // 3.
        MainQueue::async([&] { order.push_back(3); });
    });
    MainQueue::async([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty()) << "async must never run the work before returning";

    MainQueue::drain();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(SerialQueue, RunsWorkOneAtATimeInOrderOnItsOwnThread) {
    SerialQueue queue("test.serial");
    std::vector<int> order; // touched only by the queue's thread until sync returns
    std::vector<std::thread::id> threads;
    // Plain counters are enough only because the work never overlaps; maximumConcurrent would show
    // any overlap.
    int concurrent = 0;
    int maximumConcurrent = 0;
    for (int i = 0; i < 200; ++i) {
        queue.async([&, i] {
            maximumConcurrent = std::max(maximumConcurrent, ++concurrent);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
            // Every 50th item pauses, which gives later items a chance to start early if the queue
            // let them.
            if (i % 50 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            --concurrent;
        });
    }
    bool currentInside = false;
    // sync runs after everything queued before it and returns only when its work is done.
    queue.sync([&] { currentInside = queue.isCurrent(); });

    std::vector<int> expected(200);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(maximumConcurrent, 1);
    ASSERT_FALSE(threads.empty());
    for (const auto& id : threads) {
        EXPECT_EQ(id, threads.front());
    }
    // The queue's thread is not the test thread.
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    EXPECT_TRUE(currentInside);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, SyncFromTheQueueItselfRunsDirectly) {
    SerialQueue queue("test.reentrant");
    std::vector<std::string> steps;
    queue.async([&] {
        steps.push_back("outer begins");
        // Called from the queue's own thread, sync runs the work at once, since waiting behind the
        // outer item would never finish.
        queue.sync([&] { steps.push_back("inner"); });
        steps.push_back("outer ends");
    });
    // Waits until the outer item, queued earlier, has run.
    queue.sync([] {});
    EXPECT_EQ(steps, (std::vector<std::string>{"outer begins", "inner", "outer ends"}));
}

TEST(SerialQueue, SyncCallsFromSeveralThreadsEachSeeTheirWorkDone) {
    SerialQueue queue("test.sync");
    std::atomic<int> seenDone{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                // done is local to each call, so seeing it true proves that this call's work
                // finished before sync returned.
                bool done = false;
                queue.sync([&] { done = true; });
                if (done) {
                    ++seenDone;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(seenDone, 200);
}

} // namespace
} // namespace zeb
