/*
 * Maps modifier keys to and from the names used in the menu description. Both directions use one
 * four-entry table, so they stay in step.
 */
#include "menu/ModifierKey.h"

#include <array>
#include <utility>

namespace zeb {
namespace {

constexpr std::array<std::pair<ModifierKey, const char*>, 4> kNames{{
    {ModifierKey::shift, "ZEBShiftKeyMask"},
    {ModifierKey::alternate, "ZEBAlternateKeyMask"},
    {ModifierKey::command, "ZEBCommandKeyMask"},
    {ModifierKey::control, "ZEBControlKeyMask"},
}};

} // namespace

std::optional<ModifierKey> modifierKeyNamed(const std::string& name) {
    for (const auto& [key, text] : kNames) {
        // Matching is exact and case-sensitive; any other text gives none.
        if (name == text) {
            return key;
        }
    }
    return std::nullopt;
}

std::string nameOf(ModifierKey key) {
    for (const auto& [candidate, text] : kNames) {
        if (candidate == key) {
            return text;
        }
    }
    // An empty name comes back only for a key that is not in the table.
    return {};
}

} // namespace zeb
