#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zeb {

// The scripts the menu runs in the editor's page.
class MenuScripts {
public:
    // Runs the page's action of an item; the identifier travels as a string literal.
    static std::string action(const std::string& identifier);
    // Asks the page for the properties of several items in one evaluation; the result is a
    // list with the page's answer for each, in order (null where the page's function threw).
    static std::string itemProperties(const std::vector<std::string>& identifiers);
    // The answer texts of such a result; none for an answer that is not a text.
    static std::vector<std::optional<std::string>> answers(const std::optional<nlohmann::json>& result,
                                                           std::size_t count);
    // A JavaScript string literal of the text, in ASCII.
    static std::string literal(const std::string& text);
};

} // namespace zeb
