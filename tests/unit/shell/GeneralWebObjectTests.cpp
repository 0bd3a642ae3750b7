/*
 * Tests the general and orientation web objects through ShellBridgeTest. call sends a bridge
 * message with success, failure or extra callback ids; evaluated gives the scripts sent back to
 * the page; answer and removal build the scripts that fire a callback id or drop it. The checks
 * cover settings, close handlers tied to CloseManager::shared(), fixed answers and silent
 * functions, logging, and refused orientation locks.
 */
#include "ShellBridgeTest.h"

#include "core/DeviceStorageManager.h"
#include "shell/app/CloseManager.h"
#include "shell/objects/GeneralWebObject.h"
#include "shell/objects/OrientationWebObject.h"

namespace zeb::test {
namespace {

using nlohmann::json;

class GeneralWebObjectTest : public ShellBridgeTest {
protected:
    GeneralWebObjectTest()
        : ShellBridgeTest({std::make_shared<GeneralWebObject>(), std::make_shared<OrientationWebObject>()}) {}
};

TEST_F(GeneralWebObjectTest, SettingsAnswerAsBooleansOrNumbers) {
    auto& settings = DeviceStorageManager::shared();
    // Both settings are set before the first two calls and removed before the last two, so the
    // same function answers once for a set value and once for a removed one.
    settings.set(DeviceStorageKey::enableDebugging, true);
    settings.set(DeviceStorageKey::loadResourcesFromServer, true);
    call({{"name", "general.isInDebugMode"}, {"success", "a"}});
    call({{"name", "general.isOfflineDataDisabled"}, {"success", "b"}});
    settings.remove(DeviceStorageKey::enableDebugging);
    settings.remove(DeviceStorageKey::loadResourcesFromServer);
    call({{"name", "general.isInDebugMode"}, {"success", "c"}});
    call({{"name", "general.isOfflineDataDisabled"}, {"success", "d"}});
    auto scripts = evaluated();
    // Only checks that each answer is present, not in what order it came.
    for (const auto& expected : {answer("a", "true"), answer("b", "1"), answer("c", "false"), answer("d", "0")}) {
        EXPECT_NE(std::find(scripts.begin(), scripts.end(), expected), scripts.end()) << expected;
    }
}

TEST_F(GeneralWebObjectTest, CloseHandlersFireOnCloseRequestAndCanBeRemovedOnce) {
    call({{"name", "general.addCloseRequestHandler"}, {"success", "s"}, {"extraCallback", "x"}});
    auto scripts = evaluated();
    ASSERT_EQ(scripts.size(), 1u);
    // The first script answers s with the new handler's id. Cutting off the length of answer("s",
    // "") less one from its front, and then its last character, leaves the id text.
    auto id = scripts[0].substr(answer("s", "").size() - 1);
    id.pop_back();

    // A close request now fires the handler's extra callback x.
    CloseManager::shared().closeRequest();
    EXPECT_EQ(evaluated().back(), answer("x"));

    // The same id is removed twice: the first removal succeeds (r1) and the second fails (r2,
    // answered "12").
    call({{"name", "general.removeCloseRequestHandler"}, {"parameters", "\"" + id + "\""}, {"success", "r1"}});
    call({{"name", "general.removeCloseRequestHandler"}, {"parameters", "\"" + id + "\""}, {"failure", "r2"}});
    call({{"name", "general.removeCloseRequestHandler"}, {"parameters", "\"abc\""}, {"success", "r3"}, {"failure", "r4"}});
    // The id as the number it was answered: a second handler is removed by it.
    call({{"name", "general.addCloseRequestHandler"}, {"success", "t"}, {"extraCallback", "y"}});
    evaluated();
    // The answer to t as JSON, dumped as a number rather than a quoted string, so the removal
    // passes the id the way it was answered.
    auto second = answers("t").at(0).dump();
    call({{"name", "general.removeCloseRequestHandler"}, {"parameters", second}, {"success", "r5"}});
    scripts = evaluated();
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), answer("r5")), scripts.end());
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), answer("r1")), scripts.end());
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), answer("r2", "12")), scripts.end());
    // The removed handler's ids go with it; a text that is no number gets no answer.
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), removal("x")), scripts.end());
    EXPECT_EQ(std::count_if(scripts.begin(), scripts.end(),
                            [](const std::string& s) { return s.find("\"r3\", ") != std::string::npos ||
                                                              s.find("\"r4\", ") != std::string::npos; }),
              0);
}

// The expected list is exact, so every answer, every removal and their order must match.
TEST_F(GeneralWebObjectTest, FixedAnswersAndSilentFunctions) {
    call({{"name", "general.getAnalyticsEnabled"}, {"success", "a"}});
    call({{"name", "general.isFirebaseAvailable"}, {"success", "b"}});
    call({{"name", "general.openUserConsent"}, {"success", "c"}});
    // enforceOrientation answers neither callback; only the removals of d and e follow.
    call({{"name", "general.enforceOrientation"}, {"parameters", "sideways"}, {"success", "d"}, {"failure", "e"}});
    call({{"name", "general.hideSplashscreen"}, {"success", "f"}});
    call({{"name", "general.setAnalyticsEnabled"}, {"parameters", "maybe"}, {"failure", "g"}});
    auto scripts = evaluated();
    // Each call's ids go after its answers; calls without an answer just lose them.
    EXPECT_EQ(scripts, (std::vector<std::string>{answer("a", "false"), removal("a"), answer("b", "false"), removal("b"),
                                                 answer("c"), removal("c"), removal("d"), removal("e"), removal("f"),
                                                 answer("g", "12"), removal("g")}));
}

TEST_F(GeneralWebObjectTest, LogFunctionsWriteTheDecodedTextAtInfoLevel) {
    call({{"name", "general.log"}, {"parameters", "\"hi\""}});
    call({{"name", "general.logError"}, {"parameters", "\"oops\""}});
    // dump() escapes the quotes, the newline, the backslash and the é, and the log must hold the
    // decoded text.
    call({{"name", "general.log"}, {"parameters", json("say \"hi\"\n\\ \u00e9").dump()}});
    call({{"name", "general.log"}, {"parameters", "<raw>"}}); // not JSON: the text within
    // at() throws if nothing was logged at info level, which fails the test.
    auto lines = log.at(spdlog::level::info);
    for (const char* expected : {"Log: hi", "Log Error: oops", "Log: say \"hi\"\n\\ \u00e9", "Log: raw"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    }
}

TEST_F(GeneralWebObjectTest, OrientationCannotBeLocked) {
    call({{"name", "orientation.lock"}, {"parameters", "\"portrait\""}, {"failure", "a"}});
    call({{"name", "orientation.type"}, {"failure", "b"}});
    call({{"name", "orientation.unlock"}, {"success", "c"}});
    // lock and type both fail with "1"; unlock sends no answer and only drops its id.
    EXPECT_EQ(evaluated(), (std::vector<std::string>{answer("a", "1"), removal("a"), answer("b", "1"), removal("b"),
                                                    removal("c")}));
    auto errors = log.at(spdlog::level::err);
    // Reading the orientation type also writes an error line naming defaultError.
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Error getting orientation type: defaultError"), errors.end());
}

} // namespace
} // namespace zeb::test
