#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace zeb {

// Evaluates script text in the editor's page. Every script the system runs in the page goes
// through it. The completion receives the script's result, or none after an error.
class JSScriptHandler {
public:
    using Completion = std::function<void(std::optional<nlohmann::json>)>;
    virtual ~JSScriptHandler() = default;
    virtual void evaluateScript(const std::string& script, Completion completion) = 0;
};

} // namespace zeb
