/*
 * Turns a menu item's key-equivalent text and its modifier keys into a desktop Shortcut.
 * `translate` first requires the text to be exactly one valid UTF-8 character and then maps the
 * modifiers, with command becoming Ctrl and control becoming Super. It then either names the key
 * from a fixed table or keeps the character itself. An upper-case letter is lowered and Shift is
 * added.
 */
#include "menu/KeyEquivalent.h"

#include <glib.h>

#include <map>

namespace zeb {
namespace {

// Keys without a character, by the character the description uses for them.
const std::map<char32_t, const char*>& namedKeys() {
    // Several characters share one name: three of them give Return and two give BackSpace. The
    // loop below adds the function keys.
    static const std::map<char32_t, const char*> keys = [] {
        std::map<char32_t, const char*> table{
            {0x03, "Return"},    {0x0a, "Return"},    {0x0d, "Return"},   {0x09, "Tab"},
            {0x1b, "Escape"},    {0x08, "BackSpace"}, {0x7f, "BackSpace"}, {0xf700, "Up"},
            {0xf701, "Down"},    {0xf702, "Left"},    {0xf703, "Right"},  {0xf728, "Delete"},
            {0xf729, "Home"},    {0xf72b, "End"},     {0xf72c, "Page_Up"}, {0xf72d, "Page_Down"},
        };
        static const char* const functionKeys[] = {"F1", "F2", "F3", "F4", "F5", "F6",
                                                   "F7", "F8", "F9", "F10", "F11", "F12"};
        // Code points 0xf704 through 0xf70f get the names F1 through F12, in order.
        for (char32_t i = 0; i < 12; ++i) {
            table[0xf704 + i] = functionKeys[i];
        }
        return table;
    }();
    return keys;
}

// Returns none for empty text, invalid UTF-8 or more than one character. For example, "ab" has a
// length of 2 and is rejected.
std::optional<char32_t> singleCharacter(const std::string& text) {
    if (text.empty() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) ||
        g_utf8_strlen(text.data(), static_cast<gssize>(text.size())) != 1) {
        return std::nullopt;
    }
    return static_cast<char32_t>(g_utf8_get_char(text.c_str()));
}

// Swaps two roles: the description's command becomes Control and its control becomes Super.
// ModifierSet is a std::set, so each key is seen once.
unsigned desktopModifiers(const ModifierSet& modifiers) {
    unsigned mask = 0;
    for (auto key : modifiers) {
        switch (key) {
        case ModifierKey::shift:
            mask |= Shortcut::shift;
            break;
        case ModifierKey::alternate:
            mask |= Shortcut::alt;
            break;
        case ModifierKey::command:
            mask |= Shortcut::control;
            break;
        case ModifierKey::control:
            mask |= Shortcut::super;
            break;
        }
    }
    return mask;
}

bool isPrivateUse(char32_t c) {
    return c >= 0xe000 && c <= 0xf8ff;
}

} // namespace

std::optional<Shortcut> KeyEquivalent::translate(const std::string& keyEquivalent, const ModifierSet& modifiers) {
    auto character = singleCharacter(keyEquivalent);
    if (!character) {
        return std::nullopt;
    }
    Shortcut shortcut;
    shortcut.modifiers = desktopModifiers(modifiers);
    // Named keys are checked before the private-use test, so the function keys in that range still
    // translate.
    if (auto named = namedKeys().find(*character); named != namedKeys().end()) {
        shortcut.namedKey = named->second;
        return shortcut;
    }
    // Space is kept even though it is not a graphic character. Other non-graphic characters and
    // unnamed private-use characters give no shortcut.
    if (*character != U' ' && (isPrivateUse(*character) || !g_unichar_isgraph(*character))) {
        return std::nullopt;
    }
    // For example, "S" with command gives the character 's' with Ctrl and Shift.
    if (g_unichar_isupper(*character)) {
        shortcut.modifiers |= Shortcut::shift;
        shortcut.character = g_unichar_tolower(*character);
    } else {
        shortcut.character = *character;
    }
    return shortcut;
}

} // namespace zeb
