/*
 * Decodes the page's answer for one item into an optional title and an optional enabled flag.
 */
#include "menu/MenuUpdateDescriptor.h"

#include <nlohmann/json.hpp>

namespace zeb {

Result<MenuUpdateDescriptor> MenuUpdateDescriptor::decode(const std::string& text) {
    // Parses without exceptions. Malformed text gives a discarded value, which is handled together
    // with the non-object case.
    auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return Error("the answer is not a JSON object: " + text);
    }
    MenuUpdateDescriptor descriptor;
    auto title = document.find("title");
    // Null counts as absent. A field of any other wrong type fails the whole answer instead of
    // being skipped.
    if (title != document.end() && !title->is_null()) {
        if (!title->is_string()) {
            return Error("\"title\" is not a text");
        }
        descriptor.title = title->get<std::string>();
    }
    auto enabled = document.find("enabled");
    if (enabled != document.end() && !enabled->is_null()) {
        if (!enabled->is_boolean()) {
            return Error("\"enabled\" is not a boolean");
        }
        descriptor.enabled = enabled->get<bool>();
    }
    return descriptor;
}

} // namespace zeb
