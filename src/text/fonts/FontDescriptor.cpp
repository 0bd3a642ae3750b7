/*
 * Orders and serializes font descriptors; identityOrder compares all five fields, so sorting with
 * it puts exact duplicates side by side for std::unique.
 */
#include "text/fonts/FontDescriptor.h"

#include <tuple>

namespace zeb {

bool FontDescriptor::operator<(const FontDescriptor& other) const {
    if (name != other.name) {
        return name < other.name;
    }
    if (bold != other.bold) {
        return other.bold;
    }
    // At equal name and weight, only upright-before-italic is true, so two italics or two upright
    // faces compare equivalent.
    return !italic && other.italic;
}

bool FontDescriptor::identityOrder(const FontDescriptor& a, const FontDescriptor& b) {
    return std::tie(a.name, a.bold, a.italic, a.displayNames, a.path) <
           std::tie(b.name, b.bold, b.italic, b.displayNames, b.path);
}

void to_json(nlohmann::json& json, const FontDescriptor& value) {
    json = nlohmann::json{{"bold", value.bold},
                          {"displayNames", value.displayNames},
                          {"italic", value.italic},
                          {"name", value.name},
                          {"path", value.path}};
}

} // namespace zeb
