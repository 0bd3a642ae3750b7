#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zeb {

// An XML property list holding one array of strings, as the update folder keeps its list of
// paths to delete.
class StringListPropertyList {
public:
    static std::string encode(const std::vector<std::string>& strings);
    // None when the text is no property list of one string array.
    static std::optional<std::vector<std::string>> decode(const std::string& text);
};

} // namespace zeb
