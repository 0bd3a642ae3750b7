/*
 * Runs main-thread work on GLib's default context. async passes through a ContextQueue kept for
 * the whole process, while asyncAfter uses its own timeout source, so the two are not ordered with
 * each other. drain and runUntil turn the loop by hand.
 */
#include "core/queues/MainQueue.h"

#include "core/queues/ContextQueue.h"

#include <glib.h>

#include <chrono>
#include <thread>

namespace zeb {
namespace {

ContextQueue& pending() {
    static auto* shared = new std::shared_ptr<ContextQueue>(ContextQueue::create(g_main_context_default()));
    return **shared;
}

std::thread::id& mainThreadId() {
    // Set by the first thread that calls isMainThread or adoptCurrentThread.
    static std::thread::id id = std::this_thread::get_id();
    return id;
}

} // namespace

void MainQueue::async(Work work) {
    pending().async(std::move(work));
}

void MainQueue::asyncAfter(double seconds, Work work) {
    auto* boxed = new Work(std::move(work));
    // A negative delay runs as soon as possible; 1.5 seconds becomes 1500 milliseconds.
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
            // Sleeps a millisecond when nothing was ready, so waiting does not spin a core.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

} // namespace zeb
