#pragma once

#include "menu/ModifierKey.h"

#include <optional>
#include <string>

namespace zeb {

// A menu item's shortcut in the desktop's terms. The description's command key is Ctrl, its
// control key Super, its alternate key Alt.
struct Shortcut {
    enum Modifier : unsigned { shift = 1u << 0, control = 1u << 1, alt = 1u << 2, super = 1u << 3 };

    char32_t character = 0; // a character key in lower case; 0 for a named key
    std::string namedKey;   // the X key name of a key without character: "Left", "F5", "Return", …
    unsigned modifiers = 0;

    // Without Ctrl, Alt or Super the key would be taken from typing in the page: shown, not bound.
    bool isBindable() const { return (modifiers & (control | alt | super)) != 0; }
    // Super combinations are usually the desktop's own.
    bool likelyTakenByDesktop() const { return (modifiers & super) != 0; }
    bool operator==(const Shortcut&) const = default;
};

class KeyEquivalent {
public:
    // The shortcut of a key equivalent (one character: a letter, digit or punctuation, a
    // private-use function-key character, or Return, Tab, Escape, Backspace) with exactly
    // the given modifiers; an upper-case letter adds Shift. None for anything else.
    static std::optional<Shortcut> translate(const std::string& keyEquivalent, const ModifierSet& modifiers);
};

} // namespace zeb
