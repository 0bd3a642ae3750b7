#pragma once

#include "text/fonts/FontDisplayName.h"

#include <nlohmann/json.hpp>

#include <string>

namespace zeb {

// One font the editor may offer: a face of a family, with the address of its file when the
// web application ships it (empty for installed fonts).
struct FontDescriptor {
    bool bold = false;
    FontDisplayName displayNames;
    bool italic = false;
    std::string name;
    std::string path;

    bool operator==(const FontDescriptor&) const = default;
    // By family name; within a family regular before bold, and upright before italic at equal
    // weight. Faces that agree in name, weight and slant are equivalent.
    bool operator<(const FontDescriptor& other) const;
    // All five fields, for collapsing duplicates.
    static bool identityOrder(const FontDescriptor& a, const FontDescriptor& b);
};

void to_json(nlohmann::json& json, const FontDescriptor& value);

} // namespace zeb
