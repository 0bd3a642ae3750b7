/*
 * Runs SoftwareUpdateManager end to end through the SoftwareUpdateTest fixture. Each test
 * publishes signed packages, builds the feed, makes a manager and runs checks. It then reads what
 * the fake dialogs and installer recorded, and how many times /feed.xml was requested. The tests
 * cover which release is offered and the many ways a release is refused with nothing handed over
 * or left in the work folder. They also cover the spacing and off switch of automatic checks,
 * skipped versions, the notifications that start a check, installation kinds that never
 * self-update, the feed override and its http rule, and in-place AppImage replacement. Time moves
 * only when a test advances the fixture's now.
 */
#include "SoftwareUpdateTest.h"

#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

namespace zeb::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The program's HTTP client is made once per process, by whichever test comes first: it has to
// trust the test servers' authority from the start.
struct TrustTestAuthority : testing::Environment {
    void SetUp() override { HttpsTestServer::trustTestAuthority(); }
};
// Google Test takes ownership of the environment. The pointer is kept only so that registration
// happens during static initialisation, before any test runs.
const auto* trustTestAuthority = testing::AddGlobalTestEnvironment(new TrustTestAuthority);

// The package is 100,012 bytes, so the byte at index 500 and the cut of 10 bytes in the cases
// below both fall inside it.
const std::string packageBytes = "new program " + std::string(100'000, 'p');

TEST_F(SoftwareUpdateTest, NewerBuildIsOfferedVerifiedAndHandedOverOnce) {
    // The installed build is 5. Builds 7 and 6 are both newer and 4 is older, and the highest, 7,
    // is the one offered even though it is not listed last.
    setFeed({publish("4", "old", "old.deb"), publish("7", packageBytes, "seven.deb"), publish("6", "six", "six.deb")});
    makeManager();
    // This is an automatic check. Because the fake dialogs answer install, it still downloads the
    // package and hands it over.
    check(false);
    EXPECT_THAT(dialogs.offeredBuilds, ElementsAre("7"));
    EXPECT_THAT(installer.packages, ElementsAre(packageBytes));
    EXPECT_THAT(dialogs.messages, IsEmpty());
    ASSERT_FALSE(dialogs.progress.empty());
}

// Every way a release can be wrong: nothing is handed over and no download is left behind.
TEST_F(SoftwareUpdateTest, NothingIsHandedOverWhenTheReleaseIsWrong) {
    // offered tells whether the fault is caught only after the release has been offered, as with
    // download and signature faults, or earlier, when the feed is read.
    struct Case {
        std::string name;
        std::function<void()> prepare;
        bool offered;
    };
    // This is a second key pair, unrelated to the one the manager trusts.
    auto other = *Ed25519::generate();
    std::vector<Case> cases{
        {"same build", [&] { setFeed({publish("5", packageBytes, "p.deb")}); }, false},
        {"older build", [&] { setFeed({publish("4.9.9", packageBytes, "p.deb")}); }, false},
        {"tampered byte",
         [&] {
             setFeed({publish("6", packageBytes, "p.deb")});
             // One bit of the served copy is flipped after signing. The route reads served on each
             // request, so the download differs from what was signed.
             served["/packages/p.deb"][500] ^= 1;
         },
         true},
        {"wrong key", [&] { setFeed({publish("6", packageBytes, "p.deb", other.privateKey)}); }, true},
        {"truncated download",
         [&] {
             setFeed({publish("6", packageBytes, "p.deb")});
             // The download is 10 bytes short of the signed length.
             served["/packages/p.deb"].resize(packageBytes.size() - 10);
         },
         true},
        {"package missing on the server",
         [&] {
             setFeed({publish("6", packageBytes, "p.deb")});
             // Replacing the route makes the server answer 404 instead of serving the package.
             served["/packages/p.deb"].clear();
             server.route("/packages/p.deb", [](const auto&) {
                 HttpsTestServer::Reply reply;
                 reply.status = 404;
                 return reply;
             });
         },
         true},
        {"old signed package replayed as a newer build",
         [&] {
             // The package is signed as build 6 and its build and version are changed only
             // afterwards, so the signature no longer matches what the feed claims.
             auto old = publish("6", packageBytes, "p.deb");
             old.build = "8";
             old.version = "1.8";
             setFeed({old});
         },
         true},
        {"package for another program",
         [&] {
             // The package is signed with the right key but for another bundle identifier. The
             // fields follow the same order as in publish: file, URL, build, version, an empty
             // field and the bundle identifier.
             auto path = profile.writeFile("release/x.deb", packageBytes);
             served["/packages/p.deb"] = packageBytes;
             server.route("/packages/p.deb", [](const auto&) {
                 HttpsTestServer::Reply reply;
                 reply.body = packageBytes;
                 return reply;
             });
             UpdateSigner::Release release{path, server.url("/packages/p.deb"), "6", "1.6", "", "org.example.Other"};
             setFeed({*UpdateSigner::sign(release, key.privateKey)});
         },
         true},
        {"package over plain http",
         [&] {
             auto item = publish("6", packageBytes, "p.deb");
             // Changing the enclosure to a non-loopback http address after signing makes the
             // manager refuse it before any offer.
             item.enclosures[0].url = "http://updates.example.com/p.deb";
             setFeed({item});
         },
         false},
        {"feed that is not XML", [&] { feed = "<rss><channel><item>"; }, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The fakes are reset for each case. feed and served are overwritten by prepare, and each
        // prepare re-registers the /packages/p.deb route through publish or server.route, so a
        // route left by an earlier case does not leak into the next.
        dialogs = FakeDialogs{};
        installer = FakeInstaller{};
        testCase.prepare();
        makeManager();
        // A user check always tells a message, either "up to date" or the reason for the failure,
        // which is why exactly one message is expected.
        check(true);
        EXPECT_EQ(!dialogs.offeredBuilds.empty(), testCase.offered);
        EXPECT_THAT(installer.packages, IsEmpty());
        EXPECT_EQ(dialogs.messages.size(), 1u); // up to date, or why the update failed
        // An empty work folder shows that no partial or rejected download is left behind.
        EXPECT_THAT(leftInWorkFolder(), IsEmpty());
    }
}

TEST_F(SoftwareUpdateTest, UserCheckWithNothingNewSaysSoAndAutomaticCheckStaysQuiet) {
    setFeed({publish("5", packageBytes, "p.deb")});
    makeManager();
    check(true);
    EXPECT_THAT(dialogs.messages, ElementsAre("You are up to date"));
    // After a full interval the automatic check does fetch the feed again, making 2 requests, but
    // it tells nothing when nothing is new.
    now += SoftwareUpdateManager::automaticCheckInterval;
    check(false);
    EXPECT_THAT(dialogs.messages, ElementsAre("You are up to date"));
    EXPECT_EQ(feedRequests(), 2u);
}

TEST_F(SoftwareUpdateTest, InvalidItemsAreLeftOutAndTheValidOnesStillCount) {
    // Build 9 carries an invalid hash, and build 10 has a non-digit in its length. Both are
    // dropped, so the lower but valid build 6 is still offered and installed.
    auto broken = publish("9", packageBytes, "nine.deb");
    broken.enclosures[0].sha256 = "not a hash";
    auto noLength = UpdateSigner::itemXML(publish("10", packageBytes, "ten.deb"));
    // find returns the start of the eight characters length=", so adding 8 lands on the first
    // digit of the value, which is replaced with 'x'.
    noLength.replace(noLength.find("length=\"") + 8, 1, "x");
    setFeed({broken, publish("6", packageBytes, "six.deb")}, noLength);
    makeManager();
    check(false);
    EXPECT_THAT(dialogs.offeredBuilds, ElementsAre("6"));
    EXPECT_THAT(installer.packages, ElementsAre(packageBytes));
}

TEST_F(SoftwareUpdateTest, AutomaticChecksRunAtMostDailyAndNeverWhenTurnedOff) {
    setFeed({publish("5", packageBytes, "p.deb")});
    makeManager();
    check(false);
    // Just short of the interval, the second automatic check is skipped without a request.
    now += SoftwareUpdateManager::automaticCheckInterval - 1;
    check(false);
    EXPECT_EQ(feedRequests(), 1u);
    check(true); // the user's check always runs
    EXPECT_EQ(feedRequests(), 2u);
    // The clock is moved two intervals on, so an automatic check is clearly due and only the
    // disabled setting can stop it.
    now += 2 * SoftwareUpdateManager::automaticCheckInterval;
    DeviceStorageManager::shared().set(DeviceStorageKey::automaticUpdateChecksDisabled, true);
    check(false);
    EXPECT_EQ(feedRequests(), 2u);
    DeviceStorageManager::shared().set(DeviceStorageKey::automaticUpdateChecksDisabled, false);
    check(false);
    EXPECT_EQ(feedRequests(), 3u);
}

TEST_F(SoftwareUpdateTest, SkippedVersionIsNotOfferedAgainUnlessTheUserAsks) {
    setFeed({publish("6", packageBytes, "p.deb")});
    makeManager();
    // Choosing skip on the first offer means a due automatic check one interval later fetches the
    // feed but does not offer build 6 again. The user check still offers it, and answering later
    // installs nothing. The three requests are two automatic checks and one user check.
    dialogs.answer = SoftwareUpdateDialogs::Choice::skip;
    check(false);
    now += SoftwareUpdateManager::automaticCheckInterval;
    check(false);
    EXPECT_THAT(dialogs.offeredBuilds, ElementsAre("6"));
    dialogs.answer = SoftwareUpdateDialogs::Choice::later;
    check(true);
    EXPECT_THAT(dialogs.offeredBuilds, ElementsAre("6", "6"));
    EXPECT_THAT(installer.packages, IsEmpty());
    EXPECT_EQ(feedRequests(), 3u);
}

TEST_F(SoftwareUpdateTest, ReadinessAndTheMenuCommandEachCauseOneCheck) {
    setFeed({publish("5", packageBytes, "p.deb")});
    // setup makes the manager react to notifications. Initialization completing starts one silent
    // check, and the menu command starts a user check, which alone tells "up to date".
    makeManager()->setup();
    NotificationCenter::defaultCenter().post(notification_names::webViewDidCompleteInitialization);
    MainQueue::runUntil([this] { return !manager->isBusy(); }, 20);
    EXPECT_EQ(feedRequests(), 1u);
    NotificationCenter::defaultCenter().post(notification_names::menuUpdateClicked);
    MainQueue::runUntil([this] { return !manager->isBusy(); }, 20);
    EXPECT_EQ(feedRequests(), 2u);
    EXPECT_THAT(dialogs.messages, ElementsAre("You are up to date"));
}

TEST_F(SoftwareUpdateTest, FlatpakAndBuildTreeNeverSelfUpdate) {
    setFeed({publish("6", packageBytes, "p.deb")});
    // For each kind a new manager is made and reports itself unavailable. Its user check then
    // sends no request at all.
    for (auto installation : {Installation::flatpak, Installation::buildTree, Installation::other}) {
        EXPECT_FALSE(makeManager(installation)->isAvailable());
        check(true);
    }
    EXPECT_EQ(feedRequests(), 0u);
    EXPECT_THAT(installer.packages, IsEmpty());
}

TEST_F(SoftwareUpdateTest, OverrideKeyWinsOverTheInfoFile) {
    setFeed({publish("6", packageBytes, "p.deb")});
    // The override points at a second route that serves the same feed. feedRequests counts only
    // /feed.xml, so 0 shows that the address in the info file went unused while the package was
    // still installed.
    server.route("/other-feed.xml", [this](const auto&) { return xmlReply(feed); });
    DeviceStorageManager::shared().set(DeviceStorageKey::updateFeedOverride, server.url("/other-feed.xml"));
    makeManager();
    check(true);
    EXPECT_EQ(feedRequests(), 0u);
    EXPECT_THAT(installer.packages, ElementsAre(packageBytes));
}

TEST_F(SoftwareUpdateTest, EncodedSeparatorsInTheFeedAddressReachTheServerUnchanged) {
    setFeed({publish("5", packageBytes, "p.deb")});
    // The encoded %26 and %2F have to arrive as sent. Decoding %26 would split channel into two
    // query parameters.
    DeviceStorageManager::shared().set(DeviceStorageKey::updateFeedOverride,
                                       server.url("/feed.xml?channel=stable%26beta&path=a%2Fb"));
    makeManager();
    check(true);
    ASSERT_EQ(feedRequests(), 1u);
    EXPECT_EQ(server.requests().back().target, "/feed.xml?channel=stable%26beta&path=a%2Fb");
}

TEST_F(SoftwareUpdateTest, FeedOverPlainHttpIsRefusedUnlessOnThisMachine) {
    // This second server speaks plain http on loopback, so its address is the only kind of http
    // address the rule lets through.
    HttpsTestServer plain(false);
    plain.route("/feed.xml", [this](const auto&) { return xmlReply(feed); });
    setFeed({publish("5", packageBytes, "p.deb")});
    makeManager();
    // The override is set after the manager is made, so the feed address is read at check time.
    // The non-loopback http address is refused with one message and no request.
    DeviceStorageManager::shared().set(DeviceStorageKey::updateFeedOverride, "http://updates.example.com/feed.xml");
    check(true);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0], "You are up to date");
    DeviceStorageManager::shared().set(DeviceStorageKey::updateFeedOverride, plain.url("/feed.xml"));
    check(true);
    EXPECT_EQ(plain.requests().size(), 1u);
    EXPECT_EQ(dialogs.messages.back(), "You are up to date");
}

TEST_F(SoftwareUpdateTest, AppImageIsReplacedByAnExecutableVerifiedFileAndRestartIsOffered) {
    auto appImage = profile.writeFile("apps/Zeb.AppImage", "the running version");
    // The release carries an AppImage enclosure first and a Debian package second. With an
    // AppImage installation the AppImage is downloaded and written over the running file.
    auto item = publish("6", packageBytes, "Zeb-6.AppImage");
    item.enclosures.push_back(publish("6", "a debian package", "zeb-6.deb").enclosures[0]);
    setFeed({item});
    makeManager(Installation::appImage, appImage);
    check(true);
    EXPECT_EQ(FileContents::read(appImage), packageBytes);
    struct stat status {};
    ASSERT_EQ(stat(appImage.c_str(), &status), 0);
    // The replaced file must keep its owner-execute bit, or the restart could not run it.
    EXPECT_TRUE(status.st_mode & S_IXUSR);
    EXPECT_THAT(installer.packages, IsEmpty());
    ASSERT_EQ(dialogs.restartOffers, 1);
    // Restarting through the stored callback asks the installer to run the AppImage path.
    dialogs.restart();
    EXPECT_THAT(installer.restarts, ElementsAre(appImage));
    EXPECT_THAT(leftInWorkFolder(), IsEmpty());
    // Only Zeb.AppImage remains in its folder, so no temporary or backup file is left beside it.
    std::vector<std::string> besideIt;
    for (const auto& entry : std::filesystem::directory_iterator(profile.root() + "/apps")) {
        besideIt.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(besideIt, ElementsAre("Zeb.AppImage"));
}

} // namespace
} // namespace zeb::test
