/*
 * Turns an HTML fragment, a size in millimetres and a DPI into a PNG file in the temporary folder
 * and reports whether the text was clipped. imageFromHTML hashes its inputs into a key and answers
 * from a process-wide cache when the file still exists. Otherwise it converts the size to pixels,
 * imports the HTML, rewrites font and line height from the HTML's own declarations, and streams
 * the image through ZEStreamingPNGWriter. Each slice is drawn with Cairo from one lazily built
 * TextFrame, while the renderer's font-set mutex is held for the whole import and render.
 */
#include "text/ZETextRenderer.h"

#include "core/AppDirectories.h"
#include "core/files/Hashing.h"
#include "core/Log.h"
#include "text/HTMLTextImporter.h"
#include "text/Rounding.h"
#include "text/TextFrame.h"
#include "text/ZEStreamingPNGWriter.h"

#include <cairo.h>
#include <fmt/format.h>
#include <glib.h>

#include <bit>
#include <charconv>
#include <filesystem>
#include <mutex>

namespace zeb {
namespace {

// On little-endian hosts Cairo's native 32-bit ARGB words lie in memory as B, G, R, A, which is
// the byte order the PNG writer converts from.
static_assert(std::endian::native == std::endian::little,
              "ARGB32 surfaces are read as blue, green, red, alpha bytes");

constexpr std::size_t cacheCapacity = 2000;
constexpr double millimetresPerInch = 25.4;
constexpr double paragraphSpacingAfterImport = 0.01;
// Multiplies the line height converted from millimetres: 5 mm at 96 dpi rounds to 19, and 19 ×
// 1.3333 gives about 25.33.
constexpr double lineHeightFactor = 1.3333;

// Capture group 1 of the first match of the pattern; "." does not match a line break and the
// match is case-sensitive.
std::optional<std::string> firstCapture(const char* pattern, const std::string& subject) {
    // G_REGEX_RAW matches bytes rather than UTF-8; a pattern that fails to compile gives no
    // capture.
    GRegex* regex = g_regex_new(pattern, G_REGEX_RAW, static_cast<GRegexMatchFlags>(0), nullptr);
    if (!regex) {
        return std::nullopt;
    }
    GMatchInfo* match = nullptr;
    std::optional<std::string> capture;
    if (g_regex_match_full(regex, subject.c_str(), static_cast<gssize>(subject.size()), 0,
                           static_cast<GRegexMatchFlags>(0), &match, nullptr)) {
        // An optional group that took part in nothing comes back empty or null; only a non-null
        // one is kept.
        gchar* group = g_match_info_fetch(match, 1);
        if (group) {
            capture = group;
        }
        g_free(group);
    }
    g_match_info_free(match);
    g_regex_unref(regex);
    return capture;
}

// The leading decimal number of the text in single precision, 0 when there is none.
float leadingFloat(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin != end && g_ascii_isspace(*begin)) {
        ++begin;
    }
    // from_chars accepts neither leading spaces nor '+', so both are skipped first: " +4.5mm"
    // gives 4.5, while "abc" or an out-of-range number gives 0.
    if (begin != end && *begin == '+') {
        ++begin;
    }
    float value = 0;
    auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() ? value : 0.0f;
}

// Trimmed, without any quote characters.
std::string fontNameFromCSS(const std::string& declared) {
    // g_strstrip trims the duplicate in place, so freeing `copy` frees the trimmed text; "  \"My
    // Font\" " becomes My Font.
    gchar* copy = g_strstrip(g_strdup(declared.c_str()));
    std::string name;
    for (const char* c = copy; *c; ++c) {
        if (*c != '"' && *c != '\'') {
            name += *c;
        }
    }
    g_free(copy);
    return name;
}

std::string numberText(double value) {
    // Sixteen significant digits keep nearby sizes apart in the key, e.g. 210.5 stays "210.5".
    return fmt::format("{:.16g}", value);
}

} // namespace

ZETextRenderer::ZETextRenderer(std::string applicationFontsFolder)
    : applicationFontsFolder_(std::move(applicationFontsFolder)) {}

ZETextRenderer::~ZETextRenderer() = default;

TextFontSet& ZETextRenderer::fontSet() {
    // call_once lets concurrent first callers share one font set.
    std::call_once(fontSetCreated_,
                   [this] { fontSet_ = std::make_unique<TextFontSet>(applicationFontsFolder_); });
    return *fontSet_;
}

TextRenderCache& ZETextRenderer::cache() {
    // Created once for the process and never destroyed, so every renderer shares it.
    static auto* shared = new TextRenderCache(cacheCapacity);
    return *shared;
}

double ZETextRenderer::defaultDPI() {
    // A 10 mm font's point size scaled back to an inch: 28.35 points gives 72. Failed import or a
    // missing font gives 96; the value is computed once.
    static double dpi = [] {
        auto text =
            attributedStringFromHTML("<html><span style='font-size:10mm'>example</span></html>");
        auto font = text ? text->fontAt(0) : std::nullopt;
        return font ? font->pointSize / 10 * millimetresPerInch : 96.0;
    }();
    return dpi;
}

Dimensions ZETextRenderer::mmToPoints(Dimensions size, double dpi) {
    // Rounded in single precision: 210 mm at 300 dpi is 210 × 11.811 = 2480.3, so 2480.
    double pixelsPerMillimetre = dpi / millimetresPerInch;
    auto convert = [&](double millimetres) {
        return static_cast<double>(
            roundHalfAwayFromZero(static_cast<float>(millimetres * pixelsPerMillimetre)));
    };
    return {convert(size.width), convert(size.height)};
}

double ZETextRenderer::mmToPointsFloat(double value, double dpi) {
    return mmToPoints({value, value}, dpi).width;
}

std::string ZETextRenderer::keyFromHTML(const std::string& html, Dimensions size, double dpi) {
    // Every input that changes the pixels goes into the key, joined by dashes.
    return hashedKey(fmt::format("{}-{}-{}-{}", html, numberText(size.width),
                                 numberText(size.height), numberText(dpi)));
}

std::optional<AttributedText> ZETextRenderer::attributedStringFromHTML(const std::string& html) {
    auto text = HTMLTextImporter::import(html);
    if (!text) {
        ZLOG_ERROR("Could not create attributed string from html {}: {}.", html, "");
        return std::nullopt;
    }
    text->changeParagraphStyles([](ParagraphStyle& style) {
        style.paragraphSpacing = paragraphSpacingAfterImport;
        style.paragraphSpacingBefore = paragraphSpacingAfterImport;
    });
    return text;
}

AttributedText ZETextRenderer::applyEvilLineHeightHack(const std::string& html, double /*dpi*/,
                                                       bool forceCenter) {
    // A failed import becomes empty text, which is returned without any rewriting; `dpi` is not
    // used here.
    AttributedText text = attributedStringFromHTML(html).value_or(AttributedText{});
    if (!text.empty() && text.fontAt(0)) {
        rewriteFont(html, text);
    }
    // Only one trailing line break is removed, so a text of just that break ends up empty.
    if (!text.empty() && text.string().back() == '\n') {
        text.deleteLastCharacter();
    }
    if (text.empty()) {
        return text;
    }
    rewriteLineHeight(html, forceCenter, text);
    return text;
}

// The whole text takes the font named in the first span's font-family, at the size of its
// first character, bold or italic when the HTML says so anywhere.
void ZETextRenderer::rewriteFont(const std::string& html, AttributedText& text) {
    // The greedy "span.*" takes the last font-family after a span on the same line, up to its
    // first semicolon.
    auto declared = firstCapture("span.*font-family:(.*?);", html);
    if (!declared || declared->empty()) {
        return;
    }
    auto font = fontSet().fontNamed(fontNameFromCSS(*declared), text.fontAt(0)->pointSize);
    if (!font) {
        return;
    }
    // Only these exact spellings count: "font-weight:bold" without the space is not seen.
    bool bold = html.find("font-weight: bold;") != std::string::npos;
    bool italic = html.find("font-style: italic;") != std::string::npos;
    if (bold || italic) {
        // When no face with these traits exists, the plain font stays.
        if (auto withTraits = fontSet().fontWithTraits(*font, bold, italic)) {
            font = withTraits;
        }
    }
    text.setFont(*font);
}

void ZETextRenderer::rewriteLineHeight(const std::string& html, bool forceCenter,
                                       AttributedText& text) {
    // The greedy group runs to the last "mm;" on the line; leadingFloat then keeps the first
    // number, so "line-height: 5mm; font-size: 4mm;" gives 5.
    auto declared = firstCapture("line-height: (.*)mm;", html);
    if (!declared) {
        if (forceCenter) {
            applyCenteringStyle(text);
        } else {
            ZLOG_DEBUG("LINE HEIGHT {:.2f}", 0.0);
        }
        return;
    }
    float lineHeightMillimetres = leadingFloat(*declared);
    // Converted at defaultDPI whatever DPI the image is rendered at.
    double lineHeightPoints = mmToPointsFloat(lineHeightMillimetres, defaultDPI());
    double lineHeight = lineHeightFactor * lineHeightPoints;
    ZLOG_DEBUG("{:.2f}, {:.2f}, {:.2f}, {:.2f}", lineHeightMillimetres, lineHeightPoints,
               lineHeight, defaultDPI());
    // Centering wins over a declared line height, which is then only logged.
    if (forceCenter) {
        applyCenteringStyle(text);
        return;
    }
    ZLOG_DEBUG("LINE HEIGHT {:.2f}", lineHeight);
    // A height that fails to parse, or rounds to 0 pixels (0.1 mm at 96 dpi), keeps the imported
    // style.
    if (lineHeight == 0) {
        return;
    }
    // The first character's paragraph style, with fixed heights, is applied to the whole text.
    auto style = text.paragraphStyleAt(0).value_or(ParagraphStyle{});
    style.minimumLineHeight = lineHeight;
    style.maximumLineHeight = lineHeight;
    style.paragraphSpacing = 0;
    style.paragraphSpacingBefore = 0;
    text.setParagraphStyle(style);
}

// Natural line heights without extra spacing; the maximum line height stays as imported.
void ZETextRenderer::applyCenteringStyle(AttributedText& text) {
    auto style = text.paragraphStyleAt(0).value_or(ParagraphStyle{});
    style.lineSpacing = 0;
    style.minimumLineHeight = 0;
    style.paragraphSpacing = 0;
    style.paragraphSpacingBefore = 0;
    text.setParagraphStyle(style);
}

void ZETextRenderer::imageFromHTML(const std::string& html, Dimensions sizeInMillimetres,
                                   double dpi, bool forceCenter, const ReturnBlock& returnBlock) {
    if (!returnBlock) {
        return;
    }
    auto key = keyFromHTML(html, sizeInMillimetres, dpi);
    auto file = AppDirectories::temporary() + "/" + key + ".png";
    std::error_code error;
    // A cached flag whose file has been deleted causes a fresh render; the error_code form keeps
    // exists from throwing.
    if (auto cached = cache().clippedFlag(key); cached && std::filesystem::exists(file, error)) {
        returnBlock(file, *cached);
        return;
    }
    auto pixelSize = mmToPoints(sizeInMillimetres, dpi);
    // Held across import and drawing so that use of the shared font set is serialised.
    std::lock_guard lock(fontSet().mutex());
    auto text = applyEvilLineHeightHack(html, dpi, forceCenter);
    bool clipped = false;
    auto written = renderFile(file, pixelSize, std::move(text), dpi, forceCenter, clipped);
    // Only successful writes are cached. A size rounding to zero pixels succeeds without creating
    // a file, so later calls fail the existence check and render again.
    if (written) {
        cache().store(key, clipped);
    }
    returnBlock(written, clipped);
}

// The frame is built on the first slice, so an image without pixels lays nothing out.
std::optional<std::string> ZETextRenderer::renderFile(const std::string& file, Dimensions pixelSize,
                                                      AttributedText text, double dpi,
                                                      bool forceCenter, bool& clipped) {
    std::unique_ptr<TextFrame> frame;
    // Scale from layout points to image pixels, e.g. 300 / 96 = 3.125.
    double pixelsPerPoint = dpi / defaultDPI();
    bool written = ZEStreamingPNGWriter::writePNGToURL(
        file, pixelSize, [&](const SliceRect& rect) -> std::optional<SliceImage> {
            // The text is moved into the frame once, on the first slice; later slices reuse the
            // frame's layout.
            if (!frame) {
                frame = std::make_unique<TextFrame>(std::move(text), pixelSize, pixelsPerPoint,
                                                    forceCenter, fontSet());
            }
            bool sliceClipped = false;
            auto slice = newImageOfText(*frame, rect, &sliceClipped);
            // Clipping reported by any slice marks the whole image.
            clipped = clipped || sliceClipped;
            return slice;
        });
    return written ? std::optional(file) : std::nullopt;
}

std::optional<SliceImage> ZETextRenderer::newImageOfText(const TextFrame& frame,
                                                         const SliceRect& rect, bool* isClipped) {
    auto width = static_cast<int>(rect.width);
    auto height = static_cast<int>(rect.height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        ZLOG_ERROR("Error creating context.");
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_t* cairo = cairo_create(surface);
    // Grey antialiasing gives single-colour edges without sub-pixel colour fringes.
    cairo_set_antialias(cairo, CAIRO_ANTIALIAS_GRAY);
    frame.drawSlice(cairo, rect);
    cairo_destroy(cairo);
    // Flushing completes Cairo's drawing before the writer reads the pixel memory directly.
    cairo_surface_flush(surface);
    if (isClipped) {
        *isClipped = frame.isClipped();
    }
    // The slice shares ownership of the surface, so its pixel pointer stays valid until the last
    // copy is released.
    std::shared_ptr<const void> owner(surface, [](const void* pixels) {
        cairo_surface_destroy(static_cast<cairo_surface_t*>(const_cast<void*>(pixels)));
    });
    // 32 bits per pixel at 8 per component makes four components, the layout the writer accepts
    // for colour images.
    return SliceImage{static_cast<std::size_t>(width),
                      static_cast<std::size_t>(height),
                      static_cast<std::size_t>(cairo_image_surface_get_stride(surface)),
                      32,
                      8,
                      cairo_image_surface_get_data(surface),
                      owner};
}

} // namespace zeb
