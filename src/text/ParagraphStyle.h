#pragma once

namespace zeb {

// Layout of the lines of a paragraph; lengths in layout points, 0 meaning "not set" for the
// line-height bounds and the multiple.
struct ParagraphStyle {
    enum class Alignment { left, right, center, justified };

    Alignment alignment = Alignment::left;
    double lineSpacing = 0;
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
    double lineHeightMultiple = 0;
    double paragraphSpacing = 0;
    double paragraphSpacingBefore = 0;

    bool operator==(const ParagraphStyle&) const = default;
};

} // namespace zeb
