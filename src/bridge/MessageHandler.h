#pragma once

#include "bridge/PageScriptQueue.h"
#include "bridge/ScriptEvaluationTarget.h"
#include "bridge/WebObject.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <vector>

namespace zeb {

// Receives the page's call messages on the main thread, finds the named web object and
// function, runs it, and turns its answers into callback scripts evaluated in the page.
class MessageHandler {
public:
    explicit MessageHandler(const std::vector<std::shared_ptr<WebObject>>& webObjects);

    // The web view in which answers are evaluated; set before the first call arrives.
    void setScriptTarget(std::weak_ptr<ScriptEvaluationTarget> target);
    // The page's ordered script queue (none before the target is set).
    const std::shared_ptr<PageScriptQueue>& scriptQueue() const { return scriptQueue_; }
    // Runs the call, then hands the answers it gave at once to the page.
    void didReceive(const nlohmann::json& body);
    std::shared_ptr<WebObject> webObject(const std::string& name) const;

private:
    void dispatch(const nlohmann::json& body);
    std::shared_ptr<const WebRequest::CallbackHandler> makeCallbackHandler(
        const std::vector<std::string>& callbackIds) const;

    std::map<std::string, std::shared_ptr<WebObject>> webObjects_;
    std::shared_ptr<PageScriptQueue> scriptQueue_;
};

} // namespace zeb
