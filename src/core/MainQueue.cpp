/*
 * Hands work to the GLib default main context. async gathers closures in one process-wide queue
 * and schedules a single idle source to drain it. asyncAfter gives each closure its own timeout
 * source. drain and runUntil iterate the context on the calling thread. The main thread is
 * whichever thread first calls isMainThread or adoptCurrentThread, until adoptCurrentThread
 * replaces it.
 */
#include "core/MainQueue.h"

#include <glib.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace zeb {
namespace {

struct PendingWork {
    std::mutex mutex;
    std::deque<MainQueue::Work> items;
    bool drainScheduled = false;
};

PendingWork& pending() {
    // Allocated and never freed, so the queue outlives static destructors and work posted during
    // exit still finds it.
    static auto* shared = new PendingWork;
    return *shared;
}

std::thread::id& mainThreadId() {
    static std::thread::id id = std::this_thread::get_id();
    return id;
}

// Runs only the work present when the drain began, so a steady stream of new work
// cannot starve the other sources of the main loop.
gboolean drainOnce(gpointer) {
    auto& queue = pending();
    std::deque<MainQueue::Work> batch;
    {
        std::lock_guard lock(queue.mutex);
        batch.swap(queue.items);
        // The flag is cleared under the lock together with the swap, so any work added after this
        // point schedules a new idle source rather than waiting with none.
        queue.drainScheduled = false;
    }
    for (auto& work : batch) {
        work();
    }
    return G_SOURCE_REMOVE;
}

} // namespace

void MainQueue::async(Work work) {
    auto& queue = pending();
    bool schedule = false;
    {
        std::lock_guard lock(queue.mutex);
        queue.items.push_back(std::move(work));
        // Only the push that finds no drain pending attaches a source; later pushes just join the
        // queue until the drain runs.
        if (!queue.drainScheduled) {
            queue.drainScheduled = true;
            schedule = true;
        }
    }
    if (schedule) {
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, drainOnce, nullptr, nullptr);
        g_source_attach(source, g_main_context_default());
        g_source_unref(source);
    }
}

void MainQueue::asyncAfter(double seconds, Work work) {
    auto* boxed = new Work(std::move(work));
    // A zero or negative delay becomes 0 milliseconds. For example, 1.5 seconds becomes 1500
    // milliseconds, and any fraction below a millisecond is truncated.
    auto milliseconds = static_cast<guint>(seconds > 0 ? seconds * 1000.0 : 0);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, milliseconds,
        [](gpointer data) -> gboolean {
            (*static_cast<Work*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<Work*>(data); });
}

bool MainQueue::isMainThread() {
    return std::this_thread::get_id() == mainThreadId();
}

void MainQueue::adoptCurrentThread() {
    mainThreadId() = std::this_thread::get_id();
}

void MainQueue::drain() {
    while (g_main_context_iteration(g_main_context_default(), FALSE)) {
    }
}

bool MainQueue::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (!g_main_context_iteration(g_main_context_default(), FALSE)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

} // namespace zeb
