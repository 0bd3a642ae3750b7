/*
 * Builds one Pango layout per paragraph, turning fonts, colours, decorations and letter spacing
 * into attribute lists, then walks each layout's lines to give them baselines and ink bounds on
 * one shared vertical axis. The stored lines point into the layouts, which this object keeps until
 * its destructor unrefs them, so draw only moves to each baseline and shows the line.
 */
#include "text/TextLayout.h"

#include "text/fonts/TextFontSet.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace zeb {
namespace {

constexpr double unboundedWidth = 1e6; // layout points; Pango widths are ints of 1/1024 point

double points(int pangoUnits) {
    return static_cast<double>(pangoUnits) / PANGO_SCALE;
}

guint16 colourChannel(double value) {
    // Clamping first keeps components within 0–65535; e.g. 0.5 gives 32767.5, which lround takes
    // to 32768.
    return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535.0));
}

// Attributes of the paragraph [start, end), with indices relative to its start.
PangoAttrList* attributesOf(const AttributedText& text, std::size_t start, std::size_t end) {
    PangoAttrList* list = pango_attr_list_new();
    auto insert = [&](PangoAttribute* attribute, std::size_t from, std::size_t to) {
        // Runs that cross the paragraph's edges are cut and shifted; e.g. a run [5, 20) in
        // paragraph [10, 15) becomes [0, 5).
        attribute->start_index = static_cast<guint>(std::max(from, start) - start);
        attribute->end_index = static_cast<guint>(std::min(to, end) - start);
        pango_attr_list_insert(list, attribute);
    };
    for (const auto& run : text.fonts().runs()) {
        // Only overlapping runs reach insert, which keeps its subtractions from going below zero.
        if (run.end > start && run.start < end) {
            insert(pango_attr_font_desc_new(TextFontSet::description(run.value).get()), run.start,
                   run.end);
        }
    }
    for (const auto& run : text.characterStyles().runs()) {
        if (run.end <= start || run.start >= end) {
            continue;
        }
        const auto& style = run.value;
        insert(pango_attr_foreground_new(colourChannel(style.colour.red),
                                         colourChannel(style.colour.green),
                                         colourChannel(style.colour.blue)),
               run.start, run.end);
        // Alpha is added only below 1 and kept at least 1, so any alpha below 1, even one that
        // rounds or clamps to 0, gives a value of 1 or more.
        if (style.colour.alpha < 1) {
            insert(pango_attr_foreground_alpha_new(
                       std::max<guint16>(1, colourChannel(style.colour.alpha))),
                   run.start, run.end);
        }
        if (style.underline) {
            insert(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), run.start, run.end);
        }
        if (style.strikethrough) {
            insert(pango_attr_strikethrough_new(TRUE), run.start, run.end);
        }
        if (style.letterSpacing != 0) {
            // Pango takes units of 1/1024 point, truncated; e.g. 0.5 point becomes 512.
            insert(
                pango_attr_letter_spacing_new(static_cast<int>(style.letterSpacing * PANGO_SCALE)),
                run.start, run.end);
        }
    }
    return list;
}

// The side the lines go to; justified lines end at the start side.
PangoAlignment pangoAlignment(const ParagraphStyle& style) {
    using Alignment = ParagraphStyle::Alignment;
    switch (style.alignment) {
    case Alignment::left:
        return PANGO_ALIGN_LEFT;
    case Alignment::right:
        return PANGO_ALIGN_RIGHT;
    case Alignment::center:
        return PANGO_ALIGN_CENTER;
    case Alignment::end:
        return style.rightToLeft ? PANGO_ALIGN_LEFT : PANGO_ALIGN_RIGHT;
    default:
        return style.rightToLeft ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
    }
}

} // namespace

TextLayout::TextLayout(const AttributedText& text, double maxWidth, const TextFontSet& fonts) {
    if (text.empty()) {
        return;
    }
    auto paragraphs = text.paragraphs();
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        addParagraph(text, paragraphs[i], i == 0, i + 1 == paragraphs.size(), maxWidth, fonts);
    }
}

TextLayout::~TextLayout() {
    for (PangoLayout* layout : layouts_) {
        g_object_unref(layout);
    }
}

void TextLayout::addParagraph(const AttributedText& text,
                              const AttributedText::Paragraph& paragraph, bool isFirst, bool isLast,
                              double maxWidth, const TextFontSet& fonts) {
    // A paragraph takes the attributes at its first position; an empty one those of its line
    // feed, or of the character before it at the end of the text.
    auto governing = [&](auto attributeAt) {
        auto value = attributeAt(paragraph.start);
        // For an empty paragraph at the end of the text nothing exists at its start, so the
        // character before it is used; at index 0 there is none to try.
        return value || paragraph.start == 0 ? value : attributeAt(paragraph.start - 1);
    };
    auto style = governing([&](std::size_t index) {
                     return text.paragraphStyleAt(index);
                 }).value_or(ParagraphStyle{});
    auto font = governing([&](std::size_t index) {
                    return text.fontAt(index);
                }).value_or(FontSpec{"serif"});

    PangoLayout* layout = pango_layout_new(fonts.context(style.rightToLeft));
    pango_layout_set_auto_dir(layout, FALSE);
    // The layout is stored at once so the destructor releases it; lines_ points into it, so it
    // must outlive them.
    layouts_.push_back(layout);
    pango_layout_set_text(layout, text.string().data() + paragraph.start,
                          static_cast<int>(paragraph.end - paragraph.start));
    PangoAttrList* attributes = attributesOf(text, paragraph.start, paragraph.end);
    pango_layout_set_attributes(layout, attributes);
    // The layout keeps its own reference to the list, so this one is dropped straight away.
    pango_attr_list_unref(attributes);
    pango_layout_set_font_description(layout, TextFontSet::description(font).get());
    // Clamping keeps the Pango width in int range: 1e6 points × 1024 ≈ 1.02e9, below INT_MAX.
    double width = std::clamp(maxWidth, 0.0, unboundedWidth);
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, pangoAlignment(style));
    pango_layout_set_justify(layout, style.alignment == ParagraphStyle::Alignment::justified);

    height_ += isFirst ? 0 : style.paragraphSpacingBefore;
    height_ = placeLines(layout, style, height_);
    height_ += isLast ? 0 : style.paragraphSpacing;
}

double TextLayout::placeLines(PangoLayout* layout, const ParagraphStyle& style, double top) {
    PangoLayoutIter* iterator = pango_layout_get_iter(layout);
    do {
        PangoRectangle ink;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iterator, &ink, &logical);
        int pangoBaseline = pango_layout_iter_get_baseline(iterator);
        double descent = points(logical.y + logical.height - pangoBaseline);
        double height = points(logical.height);
        if (style.lineHeightMultiple > 0) {
            height *= style.lineHeightMultiple;
        }
        if (style.minimumLineHeight > 0) {
            height = std::max(height, style.minimumLineHeight);
        }
        if (style.maximumLineHeight > 0) {
            height = std::min(height, style.maximumLineHeight);
        }
        // The baseline sits one descent above the line's adjusted bottom; e.g. natural height 12,
        // descent 3 and minimum 20 at top 0 give baseline 17, with the extra 8 above the glyphs.
        double baseline = top + height - descent;
        double inkTop = baseline + points(ink.y - pangoBaseline);
        lines_.push_back({pango_layout_iter_get_line_readonly(iterator), points(logical.x),
                          baseline, inkTop, inkTop + points(ink.height)});
        width_ = std::max(width_, points(logical.width));
        // lineSpacing follows every line, including a paragraph's last.
        top += height + style.lineSpacing;
    } while (pango_layout_iter_next_line(iterator));
    pango_layout_iter_free(iterator);
    return top;
}

void TextLayout::draw(cairo_t* cairo, double x, double y, double top, double bottom) const {
    cairo_set_source_rgb(cairo, 0, 0, 0);
    for (const auto& line : lines_) {
        // Lines whose ink lies wholly outside the band are skipped; a line that touches it is
        // drawn whole.
        if (y + line.inkBottom < top || y + line.inkTop > bottom) {
            continue;
        }
        cairo_move_to(cairo, x + line.x, y + line.baseline);
        pango_cairo_show_layout_line(cairo, line.line);
    }
}

} // namespace zeb
