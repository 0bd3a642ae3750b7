#pragma once

#include <string>

namespace zeb {

// A font as styled text carries it: a family (or a comma-separated fallback list), a size in
// layout points, a CSS weight (100–900) and the italic trait.
struct FontSpec {
    static constexpr int regularWeight = 400;
    static constexpr int boldWeight = 700;

    std::string family;
    double pointSize = 16;
    int weight = regularWeight;
    bool italic = false;

    bool isBold() const { return weight >= 600; }
    bool operator==(const FontSpec&) const = default;
};

} // namespace zeb
