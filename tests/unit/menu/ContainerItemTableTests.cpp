/*
 * Checks ContainerItemTable, which gives each built-in menu identifier an action and a title from
 * the bundle's string tables. Any %@ in a title is replaced by the app name from info.json. The
 * fixture writes a small English table and an info.json, while the last test reads the string
 * tables the program ships.
 */
#include "core/Bundle.h"
#include "menu/ContainerItemTable.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace zeb {
namespace {

class ContainerItemTableTest : public testing::Test {
protected:
    ContainerItemTableTest() {
        profile.writeFile("resources/info.json", R"({"CFBundleName": "Zeb"})");
        profile.writeFile("resources/strings/en.json",
                          R"({"platform.menu.application.about": "About %@",)"
                          R"( "platform.menu.application.quit": "Quit %@",)"
                          R"( "platform.menu.edit.copy": "Copy", "platform.menu.edit.redo": "Redo"})");
    }
    test::TestProfile profile;
};

TEST_F(ContainerItemTableTest, TitlesComeFromTheStringTablesWithTheAppName) {
    Bundle bundle(profile.resources());
    // The application item is titled with the app name itself.
    EXPECT_EQ(ContainerItemTable::title("application", bundle), "Zeb");
    EXPECT_EQ(ContainerItemTable::title("application.about", bundle), "About Zeb");
    EXPECT_EQ(ContainerItemTable::title("application.quit", bundle), "Quit Zeb");
    EXPECT_EQ(ContainerItemTable::title("edit.copy", bundle), "Copy");
    EXPECT_EQ(ContainerItemTable::title("edit.redo", bundle), "Redo");
    EXPECT_EQ(ContainerItemTable::title("edit.transpose", bundle), "") << "unknown identifier";
    EXPECT_EQ(ContainerItemTable::title("", bundle), "");
    // An unknown identifier has no action, while checkForUpdates keeps its action even though this
    // table has no string for it.
    EXPECT_EQ(ContainerItemTable::entry("edit.transpose").action, ContainerAction::none);
    EXPECT_EQ(ContainerItemTable::entry("edit.undo").action, ContainerAction::undo);
    EXPECT_EQ(ContainerItemTable::entry("application.checkForUpdates").action, ContainerAction::checkForUpdates);
}

TEST_F(ContainerItemTableTest, WithoutAppNameTheTitleHasNone) {
    // Overwriting info.json before the Bundle is made leaves it without CFBundleName.
    profile.writeFile("resources/info.json", "{}");
    Bundle bundle(profile.resources());
    EXPECT_EQ(ContainerItemTable::title("application", bundle), "");
    // The placeholder is replaced by nothing, and the trailing space stays.
    EXPECT_EQ(ContainerItemTable::title("application.about", bundle), "About ");
}

TEST_F(ContainerItemTableTest, OnlyItemsWithoutMeaningHereAreLeftOut) {
    for (const char* identifier : {"application.hideOthers", "application.showAll", "application.services"}) {
        EXPECT_TRUE(ContainerItemTable::isLeftOut(identifier)) << identifier;
    }
    // Items that are shown, unknown identifiers and the empty string are all kept.
    for (const char* identifier : {"application.hide", "window.minimize", "edit.paste", "unknown", ""}) {
        EXPECT_FALSE(ContainerItemTable::isLeftOut(identifier)) << identifier;
    }
}

// Every language the program ships has a title for every item of the table.
TEST(ShippedStrings, EveryLanguageTitlesEveryApplicationItem) {
    const char* keys[] = {
        "platform.menu.application.about",  "platform.menu.application.checkForUpdates",
        "platform.menu.application.hide",   "platform.menu.application.hideOthers",
        "platform.menu.application.showAll", "platform.menu.application.services",
        "platform.menu.application.quit",   "platform.menu.edit.title",
        "platform.menu.edit.undo",          "platform.menu.edit.redo",
        "platform.menu.edit.cut",           "platform.menu.edit.copy",
        "platform.menu.edit.paste",         "platform.menu.edit.selectAll",
        "platform.menu.window.title",       "platform.menu.window.minimize",
    };
    int languages = 0;
    // ZEB_RESOURCES names the program's resources folder; each file under strings is one language.
    for (const auto& file : std::filesystem::directory_iterator(std::string(ZEB_RESOURCES) + "/strings")) {
        std::ifstream stream(file.path());
        // A file that is not JSON throws here, which fails the test.
        auto table = nlohmann::json::parse(stream);
        ++languages;
        for (const char* key : keys) {
            ASSERT_TRUE(table.contains(key) && table[key].is_string()) << file.path() << ": " << key;
            // Only the about, hide and quit titles carry the app name placeholder, and every other
            // title must be free of it.
            bool formatted = std::string(key).ends_with(".about") || std::string(key).ends_with(".hide") ||
                             std::string(key).ends_with(".quit");
            EXPECT_EQ(table[key].get<std::string>().find("%@") != std::string::npos, formatted)
                << file.path() << ": " << key;
        }
    }
    // At least two language files must be found.
    EXPECT_GE(languages, 2);
}

} // namespace
} // namespace zeb
