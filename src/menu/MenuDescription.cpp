/*
 * Parses the bundle's menu.json into the top-level menu items. `load` has no fallback: it ends the
 * program through fatalError when the resource cannot be read or decoded.
 */
#include "menu/MenuDescription.h"

#include "core/Bundle.h"
#include "core/FatalError.h"

namespace zeb {

Result<std::vector<MenuItem>> MenuDescription::decode(const std::string& text) {
    try {
        auto document = nlohmann::json::parse(text);
        if (!document.is_array()) {
            return Error("the menu description is not a list of menu items");
        }
        // Each element goes through MenuItem's from_json. Any exception it throws lands in the
        // catch below as an Error carrying the library's message.
        return document.get<std::vector<MenuItem>>();
    } catch (const std::exception& error) {
        return Error(error.what());
    }
}

std::vector<MenuItem> MenuDescription::load(const Bundle& bundle) {
    auto text = bundle.readResource("menu", "json");
    if (!text) {
        fatalError("Error loading menu: the resource menu.json is missing or unreadable");
    }
    auto items = decode(*text);
    if (!items) {
        fatalError("Error loading menu: " + items.error().description());
    }
    return std::move(*items);
}

} // namespace zeb
