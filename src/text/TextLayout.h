#pragma once

#include "text/AttributedText.h"
#include "text/fonts/TextFontSet.h"

#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoLayoutLine PangoLayoutLine;

namespace zeb {

// Styled text laid out in lines of at most `maxWidth` layout points, paragraph by paragraph.
// A line's height is its natural height times the paragraph's multiple, bounded by the
// paragraph's minimum and maximum; a line taller than its glyphs keeps its baseline at the
// bottom, so the extra height lies above the text. A paragraph runs in the direction its style
// gives, as in a browser, whatever its characters are. Empty text has no lines and no size.
class TextLayout {
public:
    TextLayout(const AttributedText& text, double maxWidth, const TextFontSet& fonts);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // The widest line and the height of all lines, in layout points.
    double width() const { return width_; }
    double height() const { return height_; }

    // Draws, with the layout's top-left at (x, y) in the user space of `cairo`, the lines whose
    // glyphs reach into the band [top, bottom) of that user space.
    void draw(cairo_t* cairo, double x, double y, double top, double bottom) const;

private:
    struct Line {
        PangoLayoutLine* line;
        double x;
        double baseline;
        double inkTop;
        double inkBottom;
    };

    void addParagraph(const AttributedText& text, const AttributedText::Paragraph& paragraph,
                      bool isFirst, bool isLast, double maxWidth, const TextFontSet& fonts);
    double placeLines(PangoLayout* layout, const ParagraphStyle& style, double top);

    std::vector<PangoLayout*> layouts_;
    std::vector<Line> lines_;
    double width_ = 0;
    double height_ = 0;
};

} // namespace zeb
