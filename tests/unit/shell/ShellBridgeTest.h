#pragma once

#include "bridge/BridgeFakes.h"
#include "support/TestProfile.h"

namespace zeb::test {

// A message handler with the given web objects over a recording page, in a test profile.
class ShellBridgeTest : public testing::Test {
protected:
    explicit ShellBridgeTest(std::vector<std::shared_ptr<WebObject>> objects) : handler(objects) {
        handler.setScriptTarget(page);
    }
    ~ShellBridgeTest() override { MainQueue::drain(); }

    void call(const nlohmann::json& body) { handler.didReceive(body); }
    std::vector<std::string> evaluated() {
        MainQueue::drain();
        return page->scripts();
    }
    static std::string answer(const std::string& id, const std::string& payload) {
        return "__bridge.callBackWithID(\"" + id + "\", " + payload + ")";
    }
    static std::string answer(const std::string& id) { return "__bridge.callBackWithID(\"" + id + "\")"; }
    static std::string removal(const std::string& id) { return "__bridge.removeCallBackWithID(\"" + id + "\")"; }

    TestProfile profile;
    LogLines log;
    std::shared_ptr<ScriptRecorder> page = std::make_shared<ScriptRecorder>();
    MessageHandler handler;
};

} // namespace zeb::test
