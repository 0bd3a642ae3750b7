#pragma once

#include "text/AttributedText.h"
#include "text/Dimensions.h"
#include "text/SliceRect.h"
#include "text/fonts/TextFontSet.h"
#include "text/TextLayout.h"

#include <memory>

typedef struct _cairo cairo_t;

namespace zeb {

// The text of one render placed in its box: measured, centred when asked, tested for
// overflow. Built once per render and drawn into every slice, so each slice costs only the
// drawing of the lines that reach into it.
class TextFrame {
public:
    struct Box {
        double x;
        double y;
        double width;
        double height;
    };

    // `totalSize` is the whole image in pixels; `pixelsPerPoint` is dpi ÷ `defaultDPI`.
    TextFrame(AttributedText text, Dimensions totalSize, double pixelsPerPoint, bool forceCenter,
              const TextFontSet& fonts);

    bool isClipped() const { return isClipped_; }
    const Box& box() const { return box_; }
    double measuredWidth() const { return measuredWidth_; }
    double measuredHeight() const { return measuredHeight_; }

    // Draws the part of the box that falls into `rect` (pixels of the whole image) onto a
    // surface whose origin is the rect's top-left.
    void drawSlice(cairo_t* cairo, const SliceRect& rect) const;

private:
    static int pieceCount(const std::string& string);
    bool clippingTest(bool forceCenter, int pieces) const;

    double pixelsPerPoint_;
    Box box_{};
    double measuredWidth_ = 0;
    double measuredHeight_ = 0;
    bool isClipped_ = false;
    std::unique_ptr<TextLayout> drawn_;
};

} // namespace zeb
