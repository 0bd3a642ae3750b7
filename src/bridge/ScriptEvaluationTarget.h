#pragma once

#include <string>

namespace zeb {

// The web view in which the bridge evaluates its answer and removal scripts (main thread).
class ScriptEvaluationTarget {
public:
    virtual ~ScriptEvaluationTarget() = default;
    virtual void evaluateBridgeScript(const std::string& script) = 0;
};

} // namespace zeb
