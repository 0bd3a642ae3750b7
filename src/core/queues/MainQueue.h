#pragma once

#include <functional>

namespace zeb {

// The main queue: work that runs on the GLib main loop of the default main context.
// Work queued from any thread runs in strict FIFO order.
class MainQueue {
public:
    using Work = std::function<void()>;

    static void async(Work work);
    static void asyncAfter(double seconds, Work work);
    static bool isMainThread();
    // Marks the calling thread as the main thread (done once at start-up and by tests).
    static void adoptCurrentThread();
    // Runs queued work until the queue is empty or the predicate holds; for tests and
    // for code that runs before the main loop.
    static void drain();
    static bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
};

} // namespace zeb
