/*
 * Checks NotificationCenter's two kinds of delivery. postingThread observers run inside post on
 * the posting thread, while mainQueue observers are queued and run when the main queue is drained.
 * Observers receive only posts of their own name. Removing an observer, directly or by ending a
 * ScopedObservation, also cancels the deliveries already queued for it.
 */
#include "core/queues/MainQueue.h"
#include "core/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zeb {
namespace {

using Delivery = NotificationCenter::Delivery;

TEST(NotificationCenter, PostingThreadObserversRunBeforePostReturnsOnThePostingThread) {
    NotificationCenter center;
    std::thread::id observerThread;
    nlohmann::json received;
    int otherNameCalls = 0;
    center.addObserver("ZEMenuUpdateClicked", Delivery::postingThread, [&](const Notification& n) {
        observerThread = std::this_thread::get_id();
        received = n.object;
    });
    center.addObserver("ZEPrintNotification", Delivery::postingThread,
                       [&](const Notification&) { ++otherNameCalls; });

    std::thread::id postingThread;
    bool deliveredBeforeReturn = false;
    std::thread poster([&] {
        postingThread = std::this_thread::get_id();
        center.post("ZEMenuUpdateClicked", {{"item", 3}});
        // This is checked on the poster thread right after post returns, so it holds only if
        // delivery happened inside post.
        deliveredBeforeReturn = received == nlohmann::json{{"item", 3}};
    });
    poster.join();

    EXPECT_TRUE(deliveredBeforeReturn);
    EXPECT_EQ(observerThread, postingThread);
    EXPECT_EQ(otherNameCalls, 0);
}

TEST(NotificationCenter, MainQueueObserversRunLaterOnTheMainThread) {
    NotificationCenter center;
    std::vector<std::string> names;
    std::vector<nlohmann::json> objects;
    std::atomic<bool> offMain{false};
    center.addObserver("ZEConnectionTypeDidChange", Delivery::mainQueue, [&](const Notification& n) {
        if (!MainQueue::isMainThread()) {
            offMain = true;
        }
        names.push_back(n.name);
        objects.push_back(n.object);
    });

    std::thread poster([&] {
        center.post("ZEConnectionTypeDidChange", "WIFI");
        // A post without an object delivers null.
        center.post("ZEConnectionTypeDidChange");
    });
    poster.join();
    EXPECT_TRUE(names.empty()) << "main-queue observers are queued, not called by post";

    // drain runs the queued deliveries on this thread, and the observer checks that this is the
    // main thread.
    MainQueue::drain();
    EXPECT_EQ(names, (std::vector<std::string>{"ZEConnectionTypeDidChange", "ZEConnectionTypeDidChange"}));
    EXPECT_EQ(objects, (std::vector<nlohmann::json>{"WIFI", nullptr}));
    EXPECT_FALSE(offMain);
}

TEST(NotificationCenter, RemovingAnObserverDropsDeliveriesAlreadyQueuedForIt) {
    NotificationCenter center;
    int removedCalls = 0;
    int scopedCalls = 0;
    int keptCalls = 0;
    auto removed = center.addObserver("C0002", Delivery::mainQueue, [&](const Notification&) { ++removedCalls; });
    std::optional<ScopedObservation> scoped;
    // ScopedObservation removes its observer when destroyed; the optional lets the test end it at
    // a chosen point.
    scoped.emplace(center, center.addObserver("C0002", Delivery::mainQueue,
                                              [&](const Notification&) { ++scopedCalls; }));
    center.addObserver("C0002", Delivery::mainQueue, [&](const Notification&) { ++keptCalls; });

    // The post queues one delivery per observer, and two of them are removed before the queue
    // runs.
    center.post("C0002");
    center.removeObserver(removed);
    scoped.reset();
    MainQueue::drain();

    EXPECT_EQ(removedCalls, 0);
    EXPECT_EQ(scopedCalls, 0);
    EXPECT_EQ(keptCalls, 1);

    // A later post reaches only the remaining observer.
    center.post("C0002");
    MainQueue::drain();
    EXPECT_EQ(removedCalls, 0);
    EXPECT_EQ(keptCalls, 2);
}

} // namespace
} // namespace zeb
