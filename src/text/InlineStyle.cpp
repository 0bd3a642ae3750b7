/*
 * Splits a style attribute into property and value pairs: splitDeclarations cuts the text at
 * semicolons outside quotes and parentheses, then parse keeps each piece that has a colon, trims
 * both sides, strips a trailing "!important" and lower-cases the property.
 */
#include "text/InlineStyle.h"

#include <glib.h>

namespace zeb {
namespace {

std::string trimmed(const std::string& text) {
    // Only these five ASCII white-space characters are trimmed; a string made only of them gives
    // an empty result.
    auto first = text.find_first_not_of(" \t\r\n\f");
    if (first == std::string::npos) {
        return {};
    }
    auto last = text.find_last_not_of(" \t\r\n\f");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> splitDeclarations(const std::string& attribute) {
    std::vector<std::string> parts;
    std::string current;
    char quote = 0;
    int depth = 0;
    for (char c : attribute) {
        if (quote) {
            // Inside quotes only the same quote character ends them, so parentheses and semicolons
            // there are copied as plain text.
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && depth > 0) {
            --depth;
        } else if (c == ';' && depth == 0) {
            parts.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    // The text after the last semicolon is always pushed, so "a:b;" yields an empty last part that
    // parse skips because it has no colon.
    parts.push_back(current);
    return parts;
}

} // namespace

std::vector<InlineStyle::Declaration> InlineStyle::parse(const std::string& attribute) {
    std::vector<Declaration> declarations;
    for (const auto& part : splitDeclarations(attribute)) {
        // The first colon splits, so in "background:url(a:b)" the value keeps its later colons.
        auto colon = part.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        auto property = trimmed(part.substr(0, colon));
        auto value = trimmed(part.substr(colon + 1));
        // "!important" is 10 characters, so it is removed only when it ends the value: "red
        // !important" becomes "red".
        auto important = value.rfind("!important");
        if (important != std::string::npos && important + 10 == value.size()) {
            value = trimmed(value.substr(0, important));
        }
        if (property.empty() || value.empty()) {
            continue;
        }
        gchar* lower = g_ascii_strdown(property.c_str(), -1);
        declarations.emplace_back(lower, value);
        g_free(lower);
    }
    return declarations;
}

} // namespace zeb
