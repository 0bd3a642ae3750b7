#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zeb {

// The declarations of an HTML style attribute, in order: lower-case property names with their
// trimmed values ("!important" removed). Semicolons inside quotes or parentheses do not split.
class InlineStyle {
public:
    using Declaration = std::pair<std::string, std::string>;

    static std::vector<Declaration> parse(const std::string& attribute);
};

} // namespace zeb
