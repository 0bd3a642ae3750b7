#pragma once

#include "text/CharacterStyle.h"

#include <optional>
#include <string>

namespace zeb {

// CSS property values as the importer needs them. Lengths come out in layout points, which are
// CSS pixels: 96 to the inch, so 1 mm is 96 ÷ 25.4 and 1 pt is 4 ÷ 3.
class CSSValues {
public:
    static constexpr double pointsPerInch = 96.0;
    static constexpr double defaultFontSize = 16.0;

    // A length with a unit (px, pt, pc, mm, cm, q, in, em, rem, %); "em" and "%" are relative
    // to `relativeTo`. A bare number is accepted only when it is 0.
    static std::optional<double> length(const std::string& value, double relativeTo);
    // A size keyword, "smaller", "larger", or a length relative to the parent's size.
    static std::optional<double> fontSize(const std::string& value, double parentSize);
    // The size of the presentational <font size="…"> attribute, 1 to 7 or relative to 3.
    static std::optional<double> legacyFontSize(const std::string& value);
    static std::optional<int> fontWeight(const std::string& value, int parentWeight);
    // A fallback list without quotes, as "A,B,serif".
    static std::string fontFamily(const std::string& value);
    // Names, #rgb, #rgba, #rrggbb, #rrggbbaa, rgb() and rgba().
    static std::optional<CharacterStyle::Colour> colour(const std::string& value);
    // A plain number with nothing after it.
    static std::optional<double> number(const std::string& value);
};

} // namespace zeb
