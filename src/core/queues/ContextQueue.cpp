/*
 * Collects work from any thread in a locked deque and runs it on a GLib main context's thread,
 * using one idle source per burst. batchScheduled_ marks that a source is already attached, and
 * runBatch clears it when it takes the items.
 */
#include "core/queues/ContextQueue.h"

#include <glib.h>

#include <future>

namespace zeb {

std::shared_ptr<ContextQueue> ContextQueue::create(GMainContext* context) {
    // Uses plain new because the constructor is private; the shared_ptr is what keeps
    // weak_from_this in async from being empty.
    return std::shared_ptr<ContextQueue>(new ContextQueue(context));
}

ContextQueue::ContextQueue(GMainContext* context) : context_(g_main_context_ref(context)) {}

ContextQueue::~ContextQueue() {
    g_main_context_unref(context_);
}

void ContextQueue::async(Work work) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(work));
        if (batchScheduled_) {
            return;
        }
        batchScheduled_ = true;
    }
    // The source holds the queue weakly: the queue holds the context, and work that never
    // runs is released with the queue.
    GSource* source = g_idle_source_new();
    // Raised above the idle default, so the batch is dispatched along with ordinary events instead
    // of after them.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            if (auto queue = static_cast<std::weak_ptr<ContextQueue>*>(data)->lock()) {
                queue->runBatch();
            }
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<ContextQueue>(weak_from_this()),
        [](gpointer data) { delete static_cast<std::weak_ptr<ContextQueue>*>(data); });
    g_source_attach(source, context_);
    g_source_unref(source);
}

void ContextQueue::runBatch() {
    std::deque<Work> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(items_);
        // Cleared under the lock before the work runs, so work queued by the batch itself
        // schedules a fresh source.
        batchScheduled_ = false;
    }
    for (auto& work : batch) {
        work();
    }
}

void ContextQueue::runAndWait(GMainContext* context, const std::function<void()>& work) {
    std::promise<void> done;
    auto task = [&] {
        work();
        done.set_value();
    };
    // Runs the task at once when the caller can own the context, otherwise on the context's
    // thread; task lives in this frame until the wait below returns.
    g_main_context_invoke(
        context,
        [](gpointer data) -> gboolean {
            (*static_cast<decltype(task)*>(data))();
            return G_SOURCE_REMOVE;
        },
        &task);
    done.get_future().wait();
}

} // namespace zeb
