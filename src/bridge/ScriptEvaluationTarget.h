#pragma once

#include "core/JSScriptHandler.h"

#include <string>
#include <vector>

namespace zeb {

// The web view in which the bridge evaluates its scripts; called on the main thread.
class ScriptEvaluationTarget {
public:
    virtual ~ScriptEvaluationTarget() = default;
    virtual void evaluateBridgeScript(const std::string& script) = 0;
    // Several scripts in order; a web view may hand them to the page in one evaluation.
    virtual void evaluateBridgeScripts(const std::vector<std::string>& scripts) {
        for (const auto& script : scripts) {
            evaluateBridgeScript(script);
        }
    }
    virtual void evaluateScriptWithCompletion(const std::string& script, JSScriptHandler::Completion completion) {
        evaluateBridgeScript(script);
        if (completion) {
            completion(std::nullopt);
        }
    }
};

} // namespace zeb
