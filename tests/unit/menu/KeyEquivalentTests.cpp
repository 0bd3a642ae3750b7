/*
 * Checks KeyEquivalent::translate, which turns a menu key equivalent and its modifier set into a
 * desktop Shortcut. It also checks the Shortcut's tests for whether it can be bound and whether
 * the desktop likely takes it already.
 */
#include "menu/KeyEquivalent.h"

#include <gtest/gtest.h>

namespace zeb {
namespace {

// Short names for the desktop modifier bits that the expected values combine.
constexpr unsigned kShift = Shortcut::shift;
constexpr unsigned kCtrl = Shortcut::control;
constexpr unsigned kAlt = Shortcut::alt;
constexpr unsigned kSuper = Shortcut::super;

// One translation case: character is 0 when the key is a named key, and namedKey is empty when the
// key is a character.
struct KeyCase {
    const char* keyEquivalent;
    ModifierSet modifiers;
    char32_t character;
    const char* namedKey;
    unsigned desktopModifiers;
};

TEST(KeyEquivalent, TranslatesKeysAndModifiers) {
    using enum ModifierKey;
    // Command becomes Ctrl, control becomes Super, alternate becomes Alt and shift becomes Shift.
    // An upper-case letter implies Shift and is lowered, so S with command gives s with Ctrl and
    // Shift, and Ä gives ä. Punctuation such as ? keeps its character. The private-use characters
    // map to the named keys given beside them, and some control characters share a name: carriage
    // return and 0x03 both give Return.
    const KeyCase cases[] = {
        {"s", {command}, U's', "", kCtrl},
        {"s", {command, shift}, U's', "", kCtrl | kShift},
        {"S", {command}, U's', "", kCtrl | kShift},
        {"S", {command, shift}, U's', "", kCtrl | kShift},
        {"k", {control}, U'k', "", kSuper},
        {"k", {alternate, command}, U'k', "", kAlt | kCtrl},
        {"7", {command}, U'7', "", kCtrl},
        {",", {command}, U',', "", kCtrl},
        {"+", {command}, U'+', "", kCtrl},
        {"?", {command, shift}, U'?', "", kCtrl | kShift},
        {" ", {alternate}, U' ', "", kAlt},
        {"Ä", {command}, U'ä', "", kCtrl | kShift},
        {"p", {}, U'p', "", 0},
        {"\xef\x9c\x80", {command}, 0, "Up", kCtrl},      // U+F700
        {"\xef\x9c\x81", {command}, 0, "Down", kCtrl},    // U+F701
        {"\xef\x9c\x82", {alternate}, 0, "Left", kAlt},   // U+F702
        {"\xef\x9c\x83", {alternate}, 0, "Right", kAlt},  // U+F703
        {"\xef\x9c\x84", {}, 0, "F1", 0},                 // U+F704
        {"\xef\x9c\x8f", {command}, 0, "F12", kCtrl},     // U+F70F
        {"\xef\x9c\xa8", {command}, 0, "Delete", kCtrl},  // U+F728
        {"\xef\x9c\xa9", {command}, 0, "Home", kCtrl},    // U+F729
        {"\xef\x9c\xab", {command}, 0, "End", kCtrl},     // U+F72B
        {"\xef\x9c\xac", {command}, 0, "Page_Up", kCtrl}, // U+F72C
        {"\xef\x9c\xad", {}, 0, "Page_Down", 0},          // U+F72D
        {"\r", {command}, 0, "Return", kCtrl},
        {"\x03", {command}, 0, "Return", kCtrl},
        {"\t", {control}, 0, "Tab", kSuper},
        {"\x1b", {}, 0, "Escape", 0},
        {"\x08", {command}, 0, "BackSpace", kCtrl},
        {"\x7f", {command}, 0, "BackSpace", kCtrl},
    };
    for (const auto& c : cases) {
        auto shortcut = KeyEquivalent::translate(c.keyEquivalent, c.modifiers);
        // Every case must translate; a refusal stops the test at that key.
        ASSERT_TRUE(shortcut) << c.keyEquivalent;
        EXPECT_EQ(shortcut->character, c.character) << c.keyEquivalent;
        EXPECT_EQ(shortcut->namedKey, c.namedKey) << c.keyEquivalent;
        EXPECT_EQ(shortcut->modifiers, c.desktopModifiers) << c.keyEquivalent;
    }
}

TEST(KeyEquivalent, RefusesWhatIsNoSingleKey) {
    // Empty, two characters, a private-use character that is no function key (F13), another
    // control character, invalid UTF-8.
    for (const char* key : {"", "ab", "\xef\x9c\x90", "\x01", "\xff"}) {
        EXPECT_FALSE(KeyEquivalent::translate(key, {ModifierKey::command})) << key;
    }
}

TEST(KeyEquivalent, OnlyCtrlAltOrSuperMakeAShortcutBindable) {
    using enum ModifierKey;
    const std::pair<ModifierSet, bool> cases[] = {
        {{}, false}, {{shift}, false}, {{command}, true}, {{alternate}, true}, {{control}, true},
    };
    for (const auto& [modifiers, bindable] : cases) {
        // Only a modifier that becomes Ctrl, Alt or Super makes the shortcut bindable; Shift alone
        // does not.
        EXPECT_EQ(KeyEquivalent::translate("d", modifiers)->isBindable(), bindable);
    }
    EXPECT_FALSE(KeyEquivalent::translate("D", {})->isBindable()) << "the implied Shift alone binds nothing";
    // Control alone gives Super, which the desktop likely claims, while the mix of Ctrl, Alt and
    // Shift does not count as taken.
    EXPECT_TRUE(KeyEquivalent::translate("d", {control})->likelyTakenByDesktop());
    EXPECT_FALSE(KeyEquivalent::translate("d", {command, alternate, shift})->likelyTakenByDesktop());
}

} // namespace
} // namespace zeb
