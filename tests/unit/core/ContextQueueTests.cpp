/*
 * Checks that a ContextQueue made on a GMainContext runs queued work on whichever thread iterates
 * that context, in one batch for work queued together. It also checks that destroying the queue
 * frees work it never ran.
 */
#include "core/queues/ContextQueue.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace zeb {
namespace {

TEST(ContextQueue, RunsWorkOnTheThreadIteratingItsContext) {
    GMainContext* context = g_main_context_new();
    auto queue = ContextQueue::create(context);
    std::thread::id ranOn;
    int runs = 0;
    std::thread producer([&] {
        for (int i = 0; i < 3; ++i) {
            queue->async([&] {
                ranOn = std::this_thread::get_id();
                ++runs;
            });
        }
    });
    // Joining first means all three items are queued before the single iteration below.
    producer.join();
    // Three items queued in one burst wait for one batch.
    EXPECT_TRUE(g_main_context_iteration(context, FALSE));
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // A second iteration finds nothing to dispatch, so the batch left no source behind.
    EXPECT_FALSE(g_main_context_iteration(context, FALSE));
    g_main_context_unref(context);
}

TEST(ContextQueue, WorkThatNeverRunsIsReleasedWithItsQueue) {
    GMainContext* context = g_main_context_new();
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    auto queue = ContextQueue::create(context);
    // The closure holds the only other owner of the int, so the int's lifetime shows when the
    // queued work is destroyed.
    queue->async([held = std::move(held)] {});
    EXPECT_FALSE(watch.expired());
    queue.reset();
    EXPECT_TRUE(watch.expired());
    // The pending batch of the released queue does nothing.
    EXPECT_TRUE(g_main_context_iteration(context, FALSE));
    g_main_context_unref(context);
}

} // namespace
} // namespace zeb
