/*
 * Checks the menu description pipeline. MenuDescription::decode turns JSON into MenuItem trees and
 * refuses anything malformed with a described error. The decoded items encode back to the same
 * JSON, and the shipped menu decodes. HiddenMenuItems reads a map of identifiers to booleans from
 * the bundle. MenuLayout::visibleItems combines that map with the items that have no meaning here
 * to pick what is shown, and collapses the separators left around removed items.
 */
#include "core/Bundle.h"
#include "menu/HiddenMenuItems.h"
#include "menu/MenuDescription.h"
#include "menu/MenuLayout.h"
#include "support/LogLines.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zeb {
namespace {

// A named JSON text and whether it should decode.
struct DecodingCase {
    const char* name;
    const char* json;
    bool decodes;
};

TEST(MenuDescriptionDecoding, RefusesWhatIsNotAMenu) {
    // Null counts as absent and unknown keys are ignored. A wrong type anywhere, even in a nested
    // submenu item, fails the whole document.
    const DecodingCase cases[] = {
        {"empty list", "[]", true},
        {"all fields", R"([{"type":"core","identifier":"file","submenu":[{"type":"separator"},)"
                       R"({"type":"container","identifier":"edit.copy","keyEquivalent":"c",)"
                       R"("keyModifier":["ZEBCommandKeyMask"]}]}])", true},
        {"null fields are absent", R"([{"type":"core","identifier":null,"submenu":null,"keyModifier":null}])", true},
        {"unknown keys are ignored", R"([{"type":"separator","color":"red"}])", true},
        {"missing type", R"([{"type":"core","submenu":[{"identifier":"x"}]}])", false},
        {"unknown type", R"([{"type":"button"}])", false},
        {"type not text", R"([{"type":1}])", false},
        {"identifier not text", R"([{"type":"core","identifier":7}])", false},
        {"key equivalent not text", R"([{"type":"core","keyEquivalent":["s"]}])", false},
        {"unknown modifier", R"([{"type":"core","keyEquivalent":"s","keyModifier":["ZEBHyperKeyMask"]}])", false},
        {"modifier not a list", R"([{"type":"core","keyModifier":"ZEBShiftKeyMask"}])", false},
        {"submenu not a list", R"([{"type":"core","submenu":{}}])", false},
        {"item not an object", R"(["separator"])", false},
        {"document not a list", R"({"type":"core"})", false},
        {"not JSON", "[{", false},
    };
    for (const auto& c : cases) {
        auto items = MenuDescription::decode(c.json);
        EXPECT_EQ(static_cast<bool>(items), c.decodes) << c.name;
        if (!items) {
            // Each refusal carries a non-empty description.
            EXPECT_FALSE(items.error().description().empty()) << c.name;
        }
    }
}

TEST(MenuDescriptionDecoding, ModifiersAreExactlyTheListedOnes) {
    auto items = MenuDescription::decode(
        R"([{"type":"core","identifier":"file.save","keyEquivalent":"s",)"
        R"("keyModifier":["ZEBCommandKeyMask","ZEBShiftKeyMask","ZEBCommandKeyMask"]},)"
        R"({"type":"core","identifier":"plain","keyEquivalent":"p"},)"
        R"({"type":"core","identifier":"empty","keyEquivalent":"e","keyModifier":[]}])");
    ASSERT_TRUE(items);
    // The repeated command mask collapses, which leaves exactly command and shift.
    EXPECT_EQ((*items)[0].modifiers(), (ModifierSet{ModifierKey::command, ModifierKey::shift}));
    EXPECT_EQ((*items)[0].identifier, "file.save");
    EXPECT_EQ((*items)[0].keyEquivalent, "s");
    EXPECT_TRUE((*items)[1].modifiers().empty()) << "no list: no modifier at all";
    // An empty list likewise gives no modifier.
    EXPECT_TRUE((*items)[2].modifiers().empty());
}

TEST(MenuDescriptionDecoding, EncodesBackToTheSameDocument) {
    const auto document = nlohmann::json::parse(
        R"([{"type":"core","identifier":"view","submenu":[{"type":"separator"},)"
        R"({"type":"container","identifier":"edit.cut","keyEquivalent":"x","keyModifier":["ZEBControlKeyMask","ZEBAlternateKeyMask"]}]}])");
    // Decoding the dumped text and converting the items back to JSON must give an equal document.
    auto items = MenuDescription::decode(document.dump());
    ASSERT_TRUE(items);
    EXPECT_EQ(nlohmann::json(*items), document);
}

// The bundle's own description is what the program builds its bar from: it must decode and
// give every menu at least one shown item.
TEST(MenuDescriptionDecoding, TheShippedDescriptionDecodes) {
    // Reads menu.json from the program's own resources folder.
    auto text = Bundle(ZEB_RESOURCES).readResource("menu", "json");
    ASSERT_TRUE(text);
    auto decoded = MenuDescription::decode(*text);
    ASSERT_TRUE(decoded) << decoded.error().description();
    const auto& items = *decoded;
    ASSERT_FALSE(items.empty());
    std::set<std::string> identifiers;
    for (const auto& menu : items) {
        ASSERT_TRUE(menu.submenu) << menu.identifierOrEmpty();
        // With an empty hidden map, each menu must still show something after the items without
        // meaning here are left out.
        EXPECT_FALSE(MenuLayout::visibleItems(*menu.submenu, {}).empty()) << menu.identifierOrEmpty();
        for (const auto& item : *menu.submenu) {
            // Identifiers are collected across all menus, so the same identifier in two menus also
            // fails; only the items directly in each menu are checked.
            if (item.identifier) {
                EXPECT_TRUE(identifiers.insert(*item.identifier).second) << "twice: " << *item.identifier;
            }
        }
    }
}

TEST(HiddenMenuItems, DecodesOnlyAMapOfBooleans) {
    auto hidden = HiddenMenuItems::decode(R"({"file.print": true, "file.export": false})");
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(HiddenMenuItems::isHidden(*hidden, "file.print"));
    EXPECT_FALSE(HiddenMenuItems::isHidden(*hidden, "file.export"));
    EXPECT_FALSE(HiddenMenuItems::isHidden(*hidden, "file.save"));
    // A non-boolean value, a list and broken JSON are each refused.
    for (const char* broken : {R"({"file.print": "yes"})", R"(["file.print"])", "{"}) {
        EXPECT_FALSE(HiddenMenuItems::decode(broken)) << broken;
    }
}

TEST(HiddenMenuItems, AMissingFileHidesNothingSilentlyABrokenOneIsLogged) {
    test::TestProfile profile;
    Bundle bundle(profile.resources());
    // LogLines records log lines by level from here on.
    test::LogLines log;
    EXPECT_TRUE(HiddenMenuItems::load(bundle).empty());
    EXPECT_TRUE(log.at(spdlog::level::err).empty());

    profile.writeFile("resources/sync/hiddenMenu.json", R"({"file.print": 1})");
    // A file that holds a number instead of a boolean hides nothing and logs exactly one error.
    EXPECT_TRUE(HiddenMenuItems::load(bundle).empty());
    auto errors = log.at(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    // rfind from position 0 finds the prefix only at the start, so this checks that the line
    // begins with it.
    EXPECT_EQ(errors[0].rfind("Error loading hidden menu items: ", 0), 0u) << errors[0];

    profile.writeFile("resources/sync/hiddenMenu.json", R"({"file.print": true})");
    EXPECT_TRUE(HiddenMenuItems::isHidden(HiddenMenuItems::load(bundle), "file.print"));
}

// Names what visibleItems keeps, writing each separator as -.
std::vector<std::string> shown(const std::vector<MenuItem>& items, const HiddenMenuItems::Map& hidden) {
    std::vector<std::string> names;
    for (const auto* item : MenuLayout::visibleItems(items, hidden)) {
        names.push_back(item->type == MenuItemType::separator ? "-" : item->identifierOrEmpty());
    }
    return names;
}

TEST(MenuLayout, LeavesOutHiddenAndMeaninglessItemsAndCollapsesTheirSeparators) {
    auto items = MenuDescription::decode(R"([
        {"type":"separator"},
        {"type":"container","identifier":"application.about"},
        {"type":"separator"},
        {"type":"container","identifier":"application.services"},
        {"type":"separator"},
        {"type":"container","identifier":"application.hide"},
        {"type":"container","identifier":"application.hideOthers"},
        {"type":"container","identifier":"application.showAll"},
        {"type":"separator"},
        {"type":"core","identifier":"file.print","submenu":[{"type":"core","identifier":"file.print.pdf"}]},
        {"type":"separator"},
        {"type":"core","identifier":"application.hideOthers"},
        {"type":"container","identifier":"application.quit"},
        {"type":"separator"}
    ])");
    ASSERT_TRUE(items);
    // The leading separator goes, and services and the container items hideOthers and showAll are
    // left out. The separators around services merge into one. The core hideOthers stays and the
    // trailing separator goes.
    EXPECT_EQ(shown(*items, {}), (std::vector<std::string>{"application.about", "-", "application.hide", "-",
                                                             "file.print", "-", "application.hideOthers",
                                                             "application.quit"}))
        << "an editor item is never left out for its name";
    // Hiding file.print and hide removes them, and the four separators after about merge into one.
    // false leaves quit shown, which gives about, -, hideOthers, quit.
    EXPECT_EQ(shown(*items, {{"file.print", true}, {"application.hide", true}, {"application.quit", false}}),
              (std::vector<std::string>{"application.about", "-", "application.hideOthers", "application.quit"}));
}

} // namespace
} // namespace zeb
