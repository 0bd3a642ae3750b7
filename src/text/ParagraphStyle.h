#pragma once

namespace zeb {

// Layout of the lines of a paragraph; lengths in layout points, 0 meaning "not set" for the
// line-height bounds and the multiple. `start` and `end` follow the paragraph's direction, the
// others are absolute; justified text ends its paragraph at the start side.
struct ParagraphStyle {
    enum class Alignment { start, end, left, right, center, justified };

    Alignment alignment = Alignment::start;
    bool rightToLeft = false;
    double lineSpacing = 0;
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
    double lineHeightMultiple = 0;
    double paragraphSpacing = 0;
    double paragraphSpacingBefore = 0;

    bool operator==(const ParagraphStyle&) const = default;
};

} // namespace zeb
