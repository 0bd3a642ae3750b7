/*
 * Drives the notifications web object through the shell bridge. A page registers a callback for a
 * notification name. Each matching post is then answered to that callback with the name as a JSON
 * string, whether it comes through the bridge or straight from the default notification center.
 */
#include "ShellBridgeTest.h"

#include "core/NotificationNames.h"
#include "shell/objects/NotificationsWebObject.h"

namespace zeb::test {
namespace {

class NotificationsWebObjectTest : public ShellBridgeTest {
protected:
    NotificationsWebObjectTest() : ShellBridgeTest({std::make_shared<NotificationsWebObject>()}) {}
};

TEST_F(NotificationsWebObjectTest, PostingAnswersTheRegistrationWithTheName) {
    call({{"name", "notifications.registerCallback"}, {"parameters", "\"ZEPrintNotification\""}, {"success", "s"}});
    call({{"name", "notifications.postNotification"}, {"parameters", "\"ZEPrintNotification\""}});
    EXPECT_EQ(evaluated(), std::vector<std::string>{answer("s", "\"ZEPrintNotification\"")});
}

// Registering the same name again first evaluates a removal of the earlier callback. The expected
// list then holds two answers to the new callback for a single post, and this test pins that as
// current behaviour.
TEST_F(NotificationsWebObjectTest, SecondRegistrationReplacesTheFirstAndIsAnsweredTwice) {
    call({{"name", "notifications.registerCallback"}, {"parameters", "\"n\""}, {"success", "first"}});
    call({{"name", "notifications.registerCallback"}, {"parameters", "\"n\""}, {"success", "second"}});
    NotificationCenter::defaultCenter().post("n");
    EXPECT_EQ(evaluated(), (std::vector<std::string>{removal("first"), answer("second", "\"n\""),
                                                    answer("second", "\"n\"")}));
}

// Registering the page reachability name binds the callback to the monitor's reachability
// notification. The answer therefore carries that notification's name, not the name that was
// registered.
TEST_F(NotificationsWebObjectTest, PageReachabilityNameFollowsTheMonitor) {
    call({{"name", "notifications.registerCallback"},
          {"parameters", std::string("\"") + NotificationsWebObject::pageReachabilityName + "\""},
          {"success", "s"}});
    NotificationCenter::defaultCenter().post(notification_names::reachabilityDidChange);
    EXPECT_EQ(evaluated(), std::vector<std::string>{answer(
                               "s", std::string("\"") + notification_names::reachabilityDidChange + "\"")});
}

} // namespace
} // namespace zeb::test
