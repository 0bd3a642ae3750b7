/*
 * Collects scripts from any thread under a mutex and evaluates them in order on the main queue.
 * queue posts at most one flush task until a flush takes the pending entries. flush drains
 * repeatedly, groups scripts without a completion into batches, and sends each script that has a
 * completion on its own between batches.
 */
#include "bridge/PageScriptQueue.h"

#include "core/queues/MainQueue.h"

namespace zeb {

void PageScriptQueue::queue(std::string script, std::shared_ptr<const void> keepAlive,
                            JSScriptHandler::Completion completion) {
    bool schedule = false;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back({std::move(script), std::move(keepAlive), std::move(completion)});
        // flushScheduled_ stays set until takePending clears it, so many queue calls before a
        // flush post a single task.
        schedule = !flushScheduled_;
        flushScheduled_ = true;
    }
    if (schedule) {
        // shared_from_this requires the queue to be owned by a shared_ptr. The task holds that
        // pointer, keeping the queue alive until the flush runs.
        MainQueue::async([self = shared_from_this()] { self->flush(); });
    }
}

std::vector<PageScriptQueue::Entry> PageScriptQueue::takePending() {
    std::lock_guard lock(mutex_);
    std::vector<Entry> taken;
    taken.swap(pending_);
    // Clearing the flag here means a script queued during the flush posts a new task. The running
    // flush usually takes that script first, and the later task finds nothing.
    flushScheduled_ = false;
    return taken;
}

void PageScriptQueue::flush() {
    // If the target is gone, scripts are discarded, but their keep-alives are still released.
    auto target = target_.lock();
    std::vector<std::string> batch;
    auto send = [&] {
        if (target && !batch.empty()) {
            target->evaluateBridgeScripts(batch);
        }
        batch.clear();
    };
    // Dropping an entry's keep-alive may queue more scripts (the removal of callback ids that
    // come after their answers); they join this flush, after the scripts before them.
    for (;;) {
        auto entries = takePending();
        if (entries.empty()) {
            break;
        }
        // The entries, and with them their keep-alives, are destroyed at the end of each outer
        // iteration. Removal scripts queued then are taken by the next takePending.
        for (auto& entry : entries) {
            if (!entry.completion) {
                batch.push_back(std::move(entry.script));
                continue;
            }
            // The batch gathered so far goes out first, so the script with a completion keeps its
            // place in the order.
            send();
            if (target) {
                target->evaluateScriptWithCompletion(entry.script, std::move(entry.completion));
            }
        }
    }
    // Sends what the last entries left in the batch.
    send();
}

} // namespace zeb
