/*
 * Converts MenuItem to and from its JSON form for nlohmann::json, which finds from_json and
 * to_json by argument-dependent lookup. Types and modifier keys are stored as names, and an
 * unknown name throws a json exception, so decoding the whole description fails. Optional fields
 * are left absent when missing or null and are written only when set. A decoded item therefore
 * encodes back without nulls.
 */
#include "menu/MenuItem.h"

namespace zeb {
namespace {

using nlohmann::json;

MenuItemType typeNamed(const std::string& name) {
    if (name == "container") {
        return MenuItemType::container;
    }
    if (name == "core") {
        return MenuItemType::core;
    }
    if (name == "separator") {
        return MenuItemType::separator;
    }
    // This is thrown as the library's own exception type, so it leaves `get<>` like any other
    // decoding error.
    throw json::other_error::create(501, "unknown menu item type \"" + name + "\"", nullptr);
}

// The separator case breaks out to the shared return, so every path returns a name.
const char* nameOf(MenuItemType type) {
    switch (type) {
    case MenuItemType::container:
        return "container";
    case MenuItemType::core:
        return "core";
    case MenuItemType::separator:
        break;
    }
    return "separator";
}

ModifierKey modifierFrom(const json& value) {
    // `get<std::string>` itself throws a type_error when the name is not a string.
    auto key = modifierKeyNamed(value.get<std::string>());
    if (!key) {
        throw json::other_error::create(501, "unknown modifier key \"" + value.get<std::string>() + "\"", nullptr);
    }
    return *key;
}

// A missing or null key is absent; any other value must have the field's type.
template <typename T>
std::optional<T> optionalField(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    // A present value of the wrong type throws from `get<T>`; it is not treated as absent.
    return found->get<T>();
}

} // namespace

void from_json(const json& value, MenuItem& item) {
    if (!value.is_object()) {
        throw json::type_error::create(302, "a menu item must be an object", nullptr);
    }
    item.type = typeNamed(value.at("type").get<std::string>());
    item.identifier = optionalField<std::string>(value, "identifier");
    item.keyEquivalent = optionalField<std::string>(value, "keyEquivalent");
    // The value is read as raw json first, so a non-array gets its own message before any element
    // is mapped.
    if (auto modifiers = optionalField<json>(value, "keyModifier")) {
        if (!modifiers->is_array()) {
            throw json::type_error::create(302, "\"keyModifier\" must be an array", nullptr);
        }
        // An empty array still makes keyModifier present but empty, unlike a missing key.
        item.keyModifier.emplace();
        for (const auto& name : *modifiers) {
            item.keyModifier->push_back(modifierFrom(name));
        }
    } else {
        item.keyModifier.reset();
    }
    // Nested items are decoded recursively through this same from_json.
    item.submenu = optionalField<std::vector<MenuItem>>(value, "submenu");
}

void to_json(json& value, const MenuItem& item) {
    // The assignment replaces whatever `value` held before, so only this item's fields remain.
    value = json{{"type", nameOf(item.type)}};
    if (item.identifier) {
        value["identifier"] = *item.identifier;
    }
    if (item.keyEquivalent) {
        value["keyEquivalent"] = *item.keyEquivalent;
    }
    if (item.keyModifier) {
        value["keyModifier"] = json::array();
        for (auto key : *item.keyModifier) {
            value["keyModifier"].push_back(nameOf(key));
        }
    }
    if (item.submenu) {
        value["submenu"] = *item.submenu;
    }
}

} // namespace zeb
