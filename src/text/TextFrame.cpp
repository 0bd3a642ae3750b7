/*
 * Lays out the text once to measure it, places the box it is drawn in and decides whether it
 * overflows. drawSlice then maps a pixel band of the whole image into layout points, and the
 * layout draws only the lines near that band.
 */
#include "text/TextFrame.h"

#include <cairo.h>

#include <algorithm>

namespace zeb {
namespace {

// Wide enough that centred text is measured without wrapping.
constexpr double centredMeasureWidth = 10000;
// A slice also draws lines whose ink is this close, for antialiased edges.
constexpr double bandMarginPixels = 2;

} // namespace

TextFrame::TextFrame(AttributedText text, Dimensions totalSize, double pixelsPerPoint,
                     bool forceCenter, const TextFontSet& fonts)
    : pixelsPerPoint_(pixelsPerPoint) {
    // Pixels become layout points; e.g. 600 pixels at 2 pixels per point give a 300-point box.
    double width = totalSize.width / pixelsPerPoint;
    double height = totalSize.height / pixelsPerPoint;
    double measureWidth = forceCenter ? centredMeasureWidth : width;
    auto measured = std::make_unique<TextLayout>(text, measureWidth, fonts);
    measuredWidth_ = measured->width();
    measuredHeight_ = measured->height();

    // Empty text is drawn as one space so that a first font and a line exist; the measurement
    // above used the real empty text, so the measured size stays 0.
    bool replaced = text.empty();
    if (replaced) {
        text.replaceCharacters(" ");
    }
    TextFontSet::Metrics metrics;
    if (auto font = text.fontAt(0)) {
        metrics = fonts.metrics(*font);
    }
    box_ = {0, 0, width, height};
    if (forceCenter) {
        box_.y =
            (height - measuredHeight_ - (metrics.xHeight / 2 - metrics.boundingBoxOriginY) / 2) / 2;
        box_.height = height + measuredHeight_ / 2;
    }
    // Centred or replaced text is laid out again at the box width, because the measured layout
    // used the wide width or the empty text; otherwise the measured layout is reused.
    drawn_ = forceCenter || replaced ? std::make_unique<TextLayout>(text, width, fonts)
                                     : std::move(measured);
    isClipped_ = clippingTest(forceCenter, pieceCount(text.string()));
}

int TextFrame::pieceCount(const std::string& string) {
    return static_cast<int>(std::count(string.begin(), string.end(), '\n')) + 1;
}

// Without centring, 5 % of one line may overflow, spread over all lines.
bool TextFrame::clippingTest(bool forceCenter, int pieces) const {
    if (forceCenter) {
        return box_.width < measuredWidth_ || box_.height < measuredHeight_;
    }
    // With 4 lines the allowance is 1 − 0.05/4 = 0.9875, so text up to about 1.27 % taller than
    // the box is not clipped.
    auto allowance = static_cast<float>(1.0 - 0.05 / pieces);
    return measuredWidth_ > box_.width || allowance * measuredHeight_ > box_.height;
}

void TextFrame::drawSlice(cairo_t* cairo, const SliceRect& rect) const {
    // Translating before scaling keeps the rect's offset in pixels while everything drawn
    // afterwards is in points.
    cairo_translate(cairo, -rect.x, -rect.y);
    cairo_scale(cairo, pixelsPerPoint_, pixelsPerPoint_);
    // At 2 pixels per point the 2-pixel margin becomes 1 point on each side of the band.
    double margin = bandMarginPixels / pixelsPerPoint_;
    double top = rect.y / pixelsPerPoint_ - margin;
    double bottom = (rect.y + rect.height) / pixelsPerPoint_ + margin;
    drawn_->draw(cairo, box_.x, box_.y, top, bottom);
}

} // namespace zeb
