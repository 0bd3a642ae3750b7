#include "E2eSession.h"
#include "PageAnswers.h"

#include <gtest/gtest.h>

#include <regex>

namespace zeb::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The position of the first event for the id of that kind ("answer" or "removed"); -1 if none.
int positionOf(const json& events, const std::string& kind, const std::string& id) {
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].value(kind, "") == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TEST(BridgeE2e, AnswersRemovalsCloseHandlersAndQuit) {
    E2eSession session("bridge.html");
    session.addResource("sync/modalWebView/index.html", "<html><body>Welcome</body></html>");
    session.start();
    auto report = session.waitForReport("bridge", 60s);
    ASSERT_TRUE(report) << session.output();
    const json& events = (*report)["events"];

    // Loaded from the local server, with the proxy address on the same port.
    std::smatch match;
    std::string href = (*report)["href"];
    ASSERT_TRUE(std::regex_match(href, match, std::regex(R"(http://localhost:(\d+)/_webapp/index\.html)"))) << href;
    EXPECT_EQ((*report)["proxyURL"], "http://localhost:" + match[1].str() + "/__zeb_proxy/");

    // A round trip with payload: one answer, then the removal of both ids.
    EXPECT_EQ(countOf(events, "answer", "s1"), 1);
    EXPECT_EQ(events[positionOf(events, "answer", "s1")]["payload"], 0);
    EXPECT_LT(positionOf(events, "answer", "s1"), positionOf(events, "removed", "s1"));
    EXPECT_EQ(countOf(events, "removed", "f1"), 1);

    // An unknown object: removal only.
    EXPECT_EQ(countOf(events, "answer", "s2"), 0);
    EXPECT_EQ(countOf(events, "removed", "s2"), 1);

    // A failing function (a missing parameter): failure 12, then removal.
    EXPECT_EQ(events[positionOf(events, "answer", "f3")]["payload"], 12);
    EXPECT_EQ(countOf(events, "answer", "s3"), 0);
    EXPECT_LT(positionOf(events, "answer", "f3"), positionOf(events, "removed", "f3"));

    // A registered close handler keeps its ids.
    EXPECT_TRUE(events[positionOf(events, "answer", "s4")]["payload"].is_number_unsigned());
    EXPECT_EQ(countOf(events, "removed", "x4"), 0);

    auto output = session.output();
    EXPECT_NE(output.find("E | WebObject not found for name: nosuch.fn"), std::string::npos);
    EXPECT_NE(output.find("E | Error when calling webobject general.log: parametersMissing"), std::string::npos);
    EXPECT_NE(output.find("E | Invalid number of components in call general"), std::string::npos);
    EXPECT_NE(output.find("E | Invalid input format for message: \"not a call\""), std::string::npos);
    EXPECT_NE(output.find("E | Invalid input format for message: \"{half a call\""), std::string::npos);

    // The bundle's start-up page opens in a modal window a second after launch.
    EXPECT_TRUE(session.waitForWindow("modal-web-view", true, 10s));
    EXPECT_TRUE(session.closeWindow("modal-web-view"));
    EXPECT_TRUE(session.waitForWindow("modal-web-view", false, 5s));

    // Closing the window asks the page, which quits through "closeApplication".
    ASSERT_TRUE(session.closeWindow("main"));
    auto closing = session.waitForReport("closeRequested", 30s);
    ASSERT_TRUE(closing) << session.output();
    EXPECT_EQ(countOf((*closing)["events"], "answer", "x4"), 1);
    auto status = session.waitForExit(30s);
    ASSERT_TRUE(status) << session.output();
    EXPECT_EQ(*status, 0);
}

} // namespace
} // namespace zeb::e2e
