#pragma once

#include "menu/ModifierKey.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zeb {

// container: an application item handled natively; core: an editor item whose action and
// state belong to the page.
enum class MenuItemType { container, core, separator };

// One entry of the menu description.
struct MenuItem {
    MenuItemType type = MenuItemType::separator;
    std::optional<std::string> identifier;
    std::optional<std::string> keyEquivalent;
    std::optional<std::vector<ModifierKey>> keyModifier;
    std::optional<std::vector<MenuItem>> submenu;

    // The listed modifiers, each once; none when the list is absent or empty.
    ModifierSet modifiers() const { return keyModifier ? ModifierSet(keyModifier->begin(), keyModifier->end()) : ModifierSet(); }
    std::string identifierOrEmpty() const { return identifier.value_or(std::string()); }
};

// Both throw nlohmann::json exceptions on a document that is not a menu item: a missing or
// unknown "type", an unknown modifier name, a field of the wrong type.
void from_json(const nlohmann::json& json, MenuItem& item);
void to_json(nlohmann::json& json, const MenuItem& item);

} // namespace zeb
