/*
 * Reads the bundle's hidden-items document, a JSON object mapping identifiers to booleans, and
 * answers whether a given identifier is hidden.
 */
#include "menu/HiddenMenuItems.h"

#include "core/Bundle.h"
#include "core/Log.h"

#include <nlohmann/json.hpp>

namespace zeb {

Result<HiddenMenuItems::Map> HiddenMenuItems::decode(const std::string& text) {
    try {
        auto document = nlohmann::json::parse(text);
        if (!document.is_object()) {
            return Error("the hidden menu items are not an object");
        }
        // This throws, and the catch below handles it, when any value is not a boolean. One bad
        // entry therefore rejects the whole document.
        return document.get<Map>();
    } catch (const std::exception& error) {
        return Error(error.what());
    }
}

HiddenMenuItems::Map HiddenMenuItems::load(const Bundle& bundle) {
    // The path check tells a missing file, which silently hides nothing, apart from one that
    // exists but cannot be read or decoded, which is logged.
    auto path = bundle.pathForResource("hiddenMenu", "json", "sync");
    if (!path) {
        return {};
    }
    auto text = bundle.readResource("hiddenMenu", "json", "sync");
    auto hidden = text ? decode(*text) : Result<Map>(Error("the file could not be read"));
    if (!hidden) {
        ZLOG_ERROR("Error loading hidden menu items: {}", hidden.error().description());
        return {};
    }
    return std::move(*hidden);
}

bool HiddenMenuItems::isHidden(const Map& hidden, const std::string& identifier) {
    auto found = hidden.find(identifier);
    // An identifier mapped to false counts the same as one that is not listed.
    return found != hidden.end() && found->second;
}

} // namespace zeb
