/*
 * Checks DeviceStorageManager, a settings store kept as a JSON object in one file and addressed by
 * DeviceStorageKey. The tests cover each key's stored name, the defaults for missing values, and
 * reading back and removing values. They also check that values reach the file under those names
 * and survive a new instance, and that the file may be edited outside the program or be broken.
 * Only one instance may exist at a time, so each test keeps its instances in scopes that do not
 * overlap.
 */
#include "core/DeviceStorageManager.h"
#include "core/files/FileContents.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>

namespace zeb {
namespace {

using Key = DeviceStorageKey;

// A settings file in a fresh temporary folder; no store exists while a test starts.
class DeviceStorageManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // g_dir_make_tmp replaces the XXXXXX with a unique suffix, creates the folder and returns
        // a newly allocated name, which is copied and then freed.
        gchar* folder = g_dir_make_tmp("zeb-settings-XXXXXX", nullptr);
        ASSERT_NE(folder, nullptr);
        folder_ = folder;
        g_free(folder);
        // The store creates the folder of its file when it first writes.
        settingsFile_ = folder_ + "/config/settings.json";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Gives a null JSON value when the file is missing. With exceptions turned off, text that does
    // not parse yields a discarded value instead of throwing, so the comparison simply fails.
    nlohmann::json fileContents() const {
        auto text = FileContents::read(settingsFile_);
        return text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    }

    std::string folder_;
    std::string settingsFile_;
};

TEST_F(DeviceStorageManagerTest, KeysHaveTheirStoredNames) {
    const std::pair<Key, const char*> named[] = {
        {Key::enableDebugging, "ZEEnableDebugging"},
        {Key::imageCacheVersion, "ZEImageCacheVersion"},
        {Key::loadResourcesFromServer, "ZELoadResourcesFromServer"},
        {Key::analyticsDisabled, "analyticsDisabled"},
        {Key::settingsBuildName, "ZESettingsBuildName"},
        {Key::latestTimeStamp, "kZEBLatestTimeStampKey"},
        {Key::installedTimeStamp, "li"},
        {Key::proxyPort, "ZEProxyPort"},
        {Key::versionNumber, "ZEVersionNumber"},
    };
    std::set<std::string> names;
    for (const auto& [key, name] : named) {
        EXPECT_STREQ(DeviceStorageManager::keyName(key), name);
        names.insert(DeviceStorageManager::keyName(key));
    }
    // The update-feed override has a name of our own choosing that clashes with no other key.
    std::string feedKey = DeviceStorageManager::keyName(Key::updateFeedOverride);
    EXPECT_FALSE(feedKey.empty());
    EXPECT_EQ(names.count(feedKey), 0u);
}

TEST_F(DeviceStorageManagerTest, MissingValuesReadAsFalseZeroAndAbsent) {
    DeviceStorageManager settings(settingsFile_);
    EXPECT_FALSE(settings.boolValue(Key::enableDebugging));
    EXPECT_EQ(settings.integer(Key::proxyPort), 0);
    EXPECT_EQ(settings.optionalInteger(Key::installedTimeStamp), std::nullopt);
    EXPECT_EQ(settings.text(Key::versionNumber), std::nullopt);
}

TEST_F(DeviceStorageManagerTest, WrittenValuesReadBackAndRemovalMakesThemMissingAgain) {
    DeviceStorageManager settings(settingsFile_);
    // Constructing an instance makes it the one returned by shared().
    EXPECT_EQ(&DeviceStorageManager::shared(), &settings);

    settings.set(Key::loadResourcesFromServer, true);
    // The timestamp needs more than 32 bits, so integer must keep 64-bit values.
    settings.set(Key::latestTimeStamp, 1717405200123LL);
    settings.set(Key::installedTimeStamp, 0);
    settings.set(Key::versionNumber, "3.2.1");
    EXPECT_TRUE(settings.boolValue(Key::loadResourcesFromServer));
    EXPECT_EQ(settings.integer(Key::latestTimeStamp), 1717405200123LL);
    EXPECT_EQ(settings.optionalInteger(Key::installedTimeStamp), 0) << "a stored 0 is present";
    EXPECT_EQ(settings.text(Key::versionNumber), "3.2.1");

    settings.remove(Key::installedTimeStamp);
    EXPECT_EQ(settings.optionalInteger(Key::installedTimeStamp), std::nullopt);
}

TEST_F(DeviceStorageManagerTest, ValuesPersistInTheSettingsFileAcrossInstances) {
    {
        DeviceStorageManager settings(settingsFile_);
        settings.set(Key::proxyPort, 52731);
        settings.set(Key::enableDebugging, true);
        settings.set(Key::versionNumber, "1.0");
        settings.set(Key::installedTimeStamp, 5);
        // Removing the value before the instance ends leaves no installed timestamp in the file,
        // as the comparison below expects.
        settings.remove(Key::installedTimeStamp);
    }
    // Written under the keys' names, so the file can also be edited by hand.
    EXPECT_EQ(fileContents(),
              (nlohmann::json{{"ZEProxyPort", 52731}, {"ZEEnableDebugging", true}, {"ZEVersionNumber", "1.0"}}));

    // The first instance has gone out of scope, so this second construction is allowed.
    DeviceStorageManager reopened(settingsFile_);
    EXPECT_EQ(reopened.integer(Key::proxyPort), 52731);
    EXPECT_TRUE(reopened.boolValue(Key::enableDebugging));
    EXPECT_EQ(reopened.text(Key::versionNumber), "1.0");
    EXPECT_EQ(reopened.optionalInteger(Key::installedTimeStamp), std::nullopt);
}

TEST_F(DeviceStorageManagerTest, ValuesSetOutsideTheProgramAreRead) {
    std::filesystem::create_directories(std::filesystem::path(settingsFile_).parent_path());
    // The file is written directly, with keys the program reads alongside an unrelated one.
    ASSERT_TRUE(FileContents::writeAtomically(
        settingsFile_, R"({"ZEEnableDebugging": true, "ZEUpdateFeedURL": "https://feed.example/x.xml",)"
                       R"( "li": 1700000000, "unrelated": [1, 2]})"));
    DeviceStorageManager settings(settingsFile_);
    EXPECT_TRUE(settings.boolValue(Key::enableDebugging));
    EXPECT_EQ(settings.optionalInteger(Key::installedTimeStamp), 1700000000);

    // A write keeps what the program does not know about.
    settings.set(Key::proxyPort, 1);
    EXPECT_EQ(fileContents()["unrelated"], (nlohmann::json{1, 2}));
}

TEST_F(DeviceStorageManagerTest, AnUnreadableSettingsFileStartsEmpty) {
    std::filesystem::create_directories(std::filesystem::path(settingsFile_).parent_path());
    ASSERT_TRUE(FileContents::writeAtomically(settingsFile_, "{ not json"));
    DeviceStorageManager settings(settingsFile_);
    EXPECT_EQ(settings.integer(Key::proxyPort), 0);
    settings.set(Key::proxyPort, 8080);
    // The write replaces the broken text with an object that holds only the new value.
    EXPECT_EQ(fileContents(), (nlohmann::json{{"ZEProxyPort", 8080}}));
}

TEST_F(DeviceStorageManagerTest, ASecondInstanceIsFatal) {
    // The threadsafe style runs the death statement in a newly started child process rather than a
    // plain fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Constructing the second instance while the first is alive must end the process with this
    // message.
    EXPECT_DEATH(
        {
            DeviceStorageManager first(settingsFile_);
            DeviceStorageManager second(settingsFile_);
        },
        "DeviceStorageManager must be a singleton");
}

} // namespace
} // namespace zeb
