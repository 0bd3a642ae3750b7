#pragma once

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

    void setScriptTarget(std::weak_ptr<ScriptEvaluationTarget> target) { target_ = std::move(target); }
    void didReceive(const nlohmann::json& body);
    std::shared_ptr<WebObject> webObject(const std::string& name) const;

private:
    std::shared_ptr<const WebRequest::CallbackHandler> makeCallbackHandler(
        const std::vector<std::string>& callbackIds) const;
    static void queueScript(const std::weak_ptr<ScriptEvaluationTarget>& target, std::string script,
                            std::shared_ptr<const void> keepAlive);

    std::map<std::string, std::shared_ptr<WebObject>> webObjects_;
    std::weak_ptr<ScriptEvaluationTarget> target_;
};

} // namespace zeb
