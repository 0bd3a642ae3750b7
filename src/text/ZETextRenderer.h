#pragma once

#include "text/AttributedText.h"
#include "text/Dimensions.h"
#include "text/SliceImage.h"
#include "text/SliceRect.h"
#include "text/fonts/TextFontSet.h"
#include "text/TextRenderCache.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zeb {

class TextFrame;

// Renders a text box of the editor (an HTML fragment, sized in millimetres) into a
// transparent PNG in the temporary folder at a given resolution, slice by slice, and tells
// whether the text overflows the box. Results are remembered per HTML, size and resolution.
class ZETextRenderer {
public:
    using ReturnBlock = std::function<void(const std::optional<std::string>& file, bool isClipped)>;

    // Text may use the font files in `applicationFontsFolder` besides the installed fonts.
    explicit ZETextRenderer(std::string applicationFontsFolder);
    ~ZETextRenderer();

    // Calls `returnBlock` once, on the calling thread, before returning; with no file when
    // rendering failed. A failed render is neither remembered nor left on disk.
    void imageFromHTML(const std::string& html, Dimensions sizeInMillimetres, double dpi,
                       bool forceCenter, const ReturnBlock& returnBlock);

    // The slice `rect` of the frame as a premultiplied BGRA bitmap; none when no bitmap could
    // be made. Sets `isClipped` to the frame's overflow flag when given.
    static std::optional<SliceImage> newImageOfText(const TextFrame& frame, const SliceRect& rect,
                                                    bool* isClipped);
    // Import plus the font and line-height rewrite; the dpi is not used.
    AttributedText applyEvilLineHeightHack(const std::string& html, double dpi, bool forceCenter);

    static std::string keyFromHTML(const std::string& html, Dimensions size, double dpi);
    static std::optional<AttributedText> attributedStringFromHTML(const std::string& html);
    // Despite the names, pixels at the resolution, rounded half away from zero.
    static Dimensions mmToPoints(Dimensions size, double dpi);
    static double mmToPointsFloat(double value, double dpi);
    // Layout points per inch of the HTML import, measured once per process.
    static double defaultDPI();
    static TextRenderCache& cache();

private:
    TextFontSet& fontSet();
    void rewriteFont(const std::string& html, AttributedText& text);
    static void rewriteLineHeight(const std::string& html, bool forceCenter, AttributedText& text);
    static void applyCenteringStyle(AttributedText& text);
    std::optional<std::string> renderFile(const std::string& file, Dimensions pixelSize,
                                          AttributedText text, double dpi, bool forceCenter,
                                          bool& clipped);

    std::string applicationFontsFolder_;
    std::once_flag fontSetCreated_;
    std::unique_ptr<TextFontSet> fontSet_;
};

} // namespace zeb
