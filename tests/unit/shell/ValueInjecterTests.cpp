/*
 * Tests the injecter that writes bridge values into a page as script assignments. It builds one
 * start script from device storage, locale, the local server port and reachability, and later
 * sends single assignments when notifications arrive. The fixture sets a German locale and port
 * 5678 before the injecter exists. It drains the main queue on teardown so posted refreshes run
 * inside the test that caused them. Notification-driven refreshes reach the page only after
 * MainQueue::drain().
 */
#include "shell/webprocess/ValueInjecter.h"

#include "core/DeviceStorageManager.h"
#include "core/LocalServerAddress.h"
#include "core/queues/MainQueue.h"
#include "core/NotificationNames.h"
#include "support/TestProfile.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace zeb {
namespace {

// Records evaluated scripts and completes them at once.
class RecordingScriptHandler : public JSScriptHandler {
public:
    // Calls the completion with an empty optional at once, so the injecter sees every script as
    // finished without a real page.
    void evaluateScript(const std::string& script, Completion completion) override {
        scripts.push_back(script);
        if (completion) {
            completion(std::nullopt);
        }
    }
    std::vector<std::string> scripts;
};

class ValueInjecterTest : public testing::Test {
protected:
    ValueInjecterTest() {
        // Set before the injecter is built so the locale value reads de_DE, and unset in the
        // destructor so it does not carry over into other tests.
        g_setenv("LANGUAGE", "de_DE", TRUE);
        LocalServerAddress::setPort(5678);
    }
    ~ValueInjecterTest() override {
        g_unsetenv("LANGUAGE");
        MainQueue::drain();
    }

    test::TestProfile profile;
    RecordingScriptHandler page;
    // Held by a shared pointer so a test can reset it and check that later notifications reach
    // nothing.
    std::shared_ptr<ValueInjecter> injecter = std::make_shared<ValueInjecter>(page);
};

TEST_F(ValueInjecterTest, StartScriptSetsEveryValueInOrder) {
    DeviceStorageManager::shared().set(DeviceStorageKey::installedTimeStamp, 1700000000);
    injecter->setProjectExportsAvailable(true);
    // The expected string fixes both the order of the assignments and their separators: each one
    // is followed by ';' except the last.
    EXPECT_EQ(injecter->valuesScript(),
              R"(__bridge["shortVersion"] = "3.2.1";__bridge["os"] = "osx";__bridge["buildNumber"] = "412";)"
              R"(__bridge["locale"] = "de_DE";__bridge["getProxyURL"] = "http://localhost:5678/__zeb_proxy/";)"
              R"(__bridge["isNetworkReachable"] = false;__bridge["connectionType"] = "NONE";)"
              R"(__bridge["currentTimeStamp"] = 1700000000;__bridge["canReadWriteProjectExports"] = true;)"
              R"(__bridge["canReadWriteKelvoProjectExports"] = true)");
}

TEST_F(ValueInjecterTest, ProjectExportsAreOfferedOnlyWithTheProjectObject) {
    auto script = injecter->valuesScript();
    EXPECT_NE(script.find(R"(__bridge["canReadWriteProjectExports"] = false;)"), std::string::npos) << script;
    EXPECT_NE(script.find(R"(__bridge["canReadWriteKelvoProjectExports"] = false)"), std::string::npos) << script;
}

TEST_F(ValueInjecterTest, ReachabilityChangeSetsBothValuesThenAnnouncesTheConnectionType) {
    std::string type = "WIFI";
    // The source is read each time the value is built, so changing type later changes what the
    // next refresh sends.
    injecter->setConnectionTypeSource([&] { return std::optional<std::string>(type); });
    EXPECT_NE(injecter->valuesScript().find(R"(__bridge["connectionType"] = "WIFI")"), std::string::npos);

    int announcements = 0;
    auto& center = NotificationCenter::defaultCenter();
    // The observer is delivered on the posting thread, so the announcement count does not depend
    // on draining the main queue.
    ScopedObservation observation(center, center.addObserver(notification_names::connectionTypeDidChange,
                                                             NotificationCenter::Delivery::postingThread,
                                                             [&](const Notification&) { ++announcements; }));
    type = "CELL";
    // One reachability post yields two scripts, reachability first and then connection type, plus
    // exactly one connection type announcement.
    center.post(notification_names::reachabilityDidChange);
    MainQueue::drain();
    EXPECT_EQ(page.scripts, (std::vector<std::string>{R"(__bridge["isNetworkReachable"] = true)",
                                                      R"(__bridge["connectionType"] = "CELL")"}));
    EXPECT_EQ(announcements, 1);
}

TEST_F(ValueInjecterTest, TimeStampFollowsTheUpdateManagerOnly) {
    // The start script is returned, not evaluated, so page.scripts stays empty until the refresh.
    injecter->valuesScript();
    DeviceStorageManager::shared().set(DeviceStorageKey::installedTimeStamp, 42);
    // Only the update manager notification sends the time stamp; the storage write on its own
    // sends nothing.
    NotificationCenter::defaultCenter().post(notification_names::incrementalUpdateManagerDidChange);
    MainQueue::drain();
    EXPECT_EQ(page.scripts, std::vector<std::string>{R"(__bridge["currentTimeStamp"] = 42)"});
}

TEST_F(ValueInjecterTest, DestroyedInjecterRefreshesNothing) {
    injecter->valuesScript();
    // Releasing the only shared pointer destroys the injecter before the post, so a queued refresh
    // must find it gone and evaluate no script.
    injecter.reset();
    NotificationCenter::defaultCenter().post(notification_names::webViewDidCompleteInitialization);
    MainQueue::drain();
    EXPECT_TRUE(page.scripts.empty());
}

} // namespace
} // namespace zeb
