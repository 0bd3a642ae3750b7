#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

typedef struct _GMainContext GMainContext;

namespace zeb {

// Work for the thread that runs a GLib main context, queued from any thread and run in FIFO
// order. Work queued while a batch is pending joins it, so a burst costs one wake-up of the
// context's thread rather than one per item.
class ContextQueue : public std::enable_shared_from_this<ContextQueue> {
public:
    using Work = std::function<void()>;

    static std::shared_ptr<ContextQueue> create(GMainContext* context);
    ~ContextQueue();
    ContextQueue(const ContextQueue&) = delete;
    ContextQueue& operator=(const ContextQueue&) = delete;

    void async(Work work);
    // Runs the work on the thread that runs the context and waits for it to finish; called from
    // another thread (or the owner, where it runs at once).
    static void runAndWait(GMainContext* context, const std::function<void()>& work);
    GMainContext* context() const { return context_; }

private:
    explicit ContextQueue(GMainContext* context);
    // Runs only the work present when the batch began, so a steady stream of new work cannot
    // starve the context's other sources.
    void runBatch();

    GMainContext* context_;
    std::mutex mutex_;
    std::deque<Work> items_;
    bool batchScheduled_ = false;
};

} // namespace zeb
