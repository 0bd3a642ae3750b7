#pragma once

#include <optional>
#include <set>
#include <string>

namespace zeb {

// A modifier key of a menu item's shortcut, named as the menu description names it.
enum class ModifierKey { shift, alternate, command, control };

using ModifierSet = std::set<ModifierKey>;

std::optional<ModifierKey> modifierKeyNamed(const std::string& name);
std::string nameOf(ModifierKey key);

} // namespace zeb
