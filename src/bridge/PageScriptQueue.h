#pragma once

#include "bridge/ScriptEvaluationTarget.h"
#include "core/JSScriptHandler.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zeb {

// The one ordered queue of scripts for the page. Scripts may be queued from any thread; they
// are evaluated later on the main queue, in the order queued. Consecutive scripts without a
// completion go to the page together, which spares the web process one round trip each.
class PageScriptQueue : public std::enable_shared_from_this<PageScriptQueue> {
public:
    explicit PageScriptQueue(std::weak_ptr<ScriptEvaluationTarget> target) : target_(std::move(target)) {}

    // `keepAlive` is held until the script has been handed to the page.
    void queue(std::string script, std::shared_ptr<const void> keepAlive = nullptr,
               JSScriptHandler::Completion completion = nullptr);
    // Hands everything queued so far to the page now; on the main thread only. A flush already
    // scheduled then finds nothing left.
    void flush();

private:
    struct Entry {
        std::string script;
        std::shared_ptr<const void> keepAlive;
        JSScriptHandler::Completion completion;
    };

    std::vector<Entry> takePending();

    std::weak_ptr<ScriptEvaluationTarget> target_;
    std::mutex mutex_;
    std::vector<Entry> pending_;
    bool flushScheduled_ = false;
};

} // namespace zeb
