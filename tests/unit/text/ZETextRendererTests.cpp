/*
 * Tests ZETextRenderer: its unit arithmetic, its cache key, the HTML rewriting done by
 * applyEvilLineHeightHack, and whole renders through TextFixture decoded into RGBA pixels. The
 * ZebTest box font draws each glyph as a solid box, so tests probe alpha at computed rows and
 * columns. This checks glyph position, alignment, text direction, line height, vertical centring,
 * the clipping flag, cache reuse and cleanup after failure. span wraps text in a styled span,
 * columnIsOpaque checks an inclusive vertical run is fully opaque, and rowIsTransparent checks a
 * whole row has zero alpha.
 */
#include "TextFixture.h"
#include "core/AppDirectories.h"
#include "core/files/Hashing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zeb {
namespace {

using test::TextFixture;

// At 254 dpi one millimetre is 10 pixels; a 10 mm box-font glyph is then a box 50 pixels wide
// (x 5–55 from the pen) and 70 high, standing on a baseline 80 pixels below its line's top.
constexpr double tenPixelsPerMillimetre = 254;
const std::string boxFont = "font-family: ZebTest; font-size: 10mm;";

std::string span(const std::string& style, const std::string& characters) {
    return "<span style=\"" + style + "\">" + characters + "</span>";
}

// fromY and toY are both included; index 3 of a decoded pixel is alpha.
bool columnIsOpaque(const test::PNGFileReader::Pixels& pixels, unsigned x, unsigned fromY,
                    unsigned toY) {
    for (unsigned y = fromY; y <= toY; ++y) {
        if (pixels.at(x, y)[3] != 255) {
            return false;
        }
    }
    return true;
}

bool rowIsTransparent(const test::PNGFileReader::Pixels& pixels, unsigned y) {
    for (unsigned x = 0; x < pixels.width; ++x) {
        if (pixels.at(x, y)[3] != 0) {
            return false;
        }
    }
    return true;
}

TEST(TextRendererArithmeticTest, MillimetresBecomeRoundedPixels) {
    // 100 mm at 300 dpi is 1181.1 pixels and gives 1181; 50 mm is 590.55 and gives 591. Negative
    // sizes keep their sign, and 0 dpi gives 0. The float form also rounds: 5 mm at 96 dpi is 18.9
    // and gives 19.
    EXPECT_EQ(ZETextRenderer::mmToPoints({100, 50}, 300), (Dimensions{1181, 591}));
    EXPECT_EQ(ZETextRenderer::mmToPoints({2.54, -2.54}, 50), (Dimensions{5, -5}));
    EXPECT_EQ(ZETextRenderer::mmToPoints({100, 50}, 0), (Dimensions{0, 0}));
    EXPECT_EQ(ZETextRenderer::mmToPointsFloat(5, 96), 19);
}

TEST(TextRendererArithmeticTest, ImportResolutionIsCSSPixelsPerInch) {
    EXPECT_NEAR(ZETextRenderer::defaultDPI(), 96.0, 1e-9);
}

TEST(TextRendererArithmeticTest, KeyHashesHTMLAndShortestNumbers) {
    // The key hashes HTML, width, height and dpi joined by hyphens, with each number in its
    // shortest form: 100 rather than 100.0, and 1e+21 for 10^21.
    EXPECT_EQ(ZETextRenderer::keyFromHTML("<p>x</p>", {100, 12.5}, 300),
              hashedKey("<p>x</p>-100-12.5-300"));
    EXPECT_EQ(ZETextRenderer::keyFromHTML("a", {0.1, 1e21}, 203.2), hashedKey("a-0.1-1e+21-203.2"));
}

class TextRendererTest : public TextFixture {};

TEST_F(TextRendererTest, LineHeightInMillimetresIsRewritten) {
    struct Case {
        std::string html;
        bool forceCenter;
        double minimum, maximum, spacing;
    };
    // 5 mm at 96 dpi without rounding, about 18.9.
    const double imported5mm = 5 * 96 / 25.4;
    // Line heights in mm are rounded to whole points at 96 dpi and scaled by 1.3333 into both
    // minimum and maximum: 5 mm → 19, 4.5 mm → 17. With forceCenter the minimum is 0 and the
    // maximum is the unrounded value. Without a usable line height, both paragraph spacings are
    // 0.01, or 0 when centring.
    const std::vector<Case> cases{
        {span("line-height: 5mm;", "x"), false, 1.3333 * 19, 1.3333 * 19, 0},
        // greedy: the number of the first declaration counts
        {span("line-height: 4.5mm; top: 1mm; line-height: 9mm;", "x"), false, 1.3333 * 17,
         1.3333 * 17, 0},
        {span("line-height: 5mm;", "x"), true, 0, imported5mm, 0},
        {span("line-height: 0mm;", "x"), false, 0, 0, 0.01},
        {span("color: red;", "x"), false, 0, 0, 0.01},
        {span("color: red;", "x"), true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto text = renderer->applyEvilLineHeightHack(c.html, 300, c.forceCenter);
        auto style = text.paragraphStyleAt(0).value_or(ParagraphStyle{});
        EXPECT_NEAR(style.minimumLineHeight, c.minimum, 1e-9) << c.html;
        EXPECT_NEAR(style.maximumLineHeight, c.maximum, 1e-9) << c.html;
        EXPECT_NEAR(style.paragraphSpacing, c.spacing, 1e-12) << c.html;
        EXPECT_NEAR(style.paragraphSpacingBefore, c.spacing, 1e-12) << c.html;
    }
}

TEST_F(TextRendererTest, FirstSpanFontFamilyAppliesToTheWholeText) {
    // "." stops at line breaks, so the first line's declaration is the one found.
    auto text = renderer->applyEvilLineHeightHack(
        "<p>" + span("font-family: 'ZebTest'; font-size: 20px;", "a") + "\n" +
            span("font-family: serif; font-size: 40px; font-weight: bold;", "b") + "</p>",
        300, false);
    // The line feed between the spans becomes a space. Every character, including those from the
    // second span, must carry the first span's family and size at weight 700.
    ASSERT_EQ(text.string(), "a b");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(text.fontAt(i), (FontSpec{"ZebTest", 20, 700, false})) << i;
    }

    auto unknown = renderer->applyEvilLineHeightHack(
        span("font-family: NoSuchFamily; font-size: 20px;", "a"), 300, false);
    // A family with no installed font is still kept by name.
    EXPECT_EQ(unknown.fontAt(0)->family, "NoSuchFamily");
}

TEST_F(TextRendererTest, OneTrailingLineFeedIsDropped) {
    // Only the final paragraph's line feed is dropped: an extra empty paragraph leaves one, and a
    // lone empty paragraph gives an empty string.
    EXPECT_EQ(renderer->applyEvilLineHeightHack("<p>A</p>", 300, false).string(), "A");
    EXPECT_EQ(renderer->applyEvilLineHeightHack("<p>A</p><p><br></p>", 300, false).string(), "A\n");
    EXPECT_EQ(renderer->applyEvilLineHeightHack("<p><br></p>", 300, false).string(), "");
}

TEST_F(TextRendererTest, GlyphsLandWhereTheLayoutPutsThem) {
    // 50 × 20 mm at 10 pixels per mm gives 500 × 200 pixels. With a 60-pixel advance the boxes
    // cover x 5–55 and 65–115, and rows 10–80.
    auto rendered = render(span(boxFont, "XX"), {50, 20}, tenPixelsPerMillimetre);
    auto pixels = decode(rendered);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 500u);
    EXPECT_EQ(pixels->height, 200u);
    EXPECT_FALSE(rendered.isClipped);
    // Two boxes from rows 10 to 80, crossing the 20-row slices without seams.
    EXPECT_TRUE(columnIsOpaque(*pixels, 30, 12, 78));
    EXPECT_TRUE(columnIsOpaque(*pixels, 90, 12, 78));
    EXPECT_EQ(alphaAt(*pixels, 60, 45), 0u);  // the gap between the boxes
    EXPECT_EQ(alphaAt(*pixels, 30, 7), 0u);   // above the glyph
    EXPECT_EQ(alphaAt(*pixels, 30, 83), 0u);  // the descender area
    EXPECT_EQ(alphaAt(*pixels, 130, 45), 0u); // after the text
    EXPECT_TRUE(rowIsTransparent(*pixels, 150));
    // Index 0 of the decoded pixel is red.
    EXPECT_EQ(pixels->at(30, 45)[0], 0u); // black by default
}

TEST_F(TextRendererTest, AlignmentAndColourComeFromTheHTML) {
    auto rendered =
        render("<p style='text-align: center'>" + span(boxFont + " color: #0000ff;", "X") + "</p>",
               {50, 20}, tenPixelsPerMillimetre);
    auto pixels = decode(rendered);
    ASSERT_TRUE(pixels);
    // One 60-pixel advance centred in 500 pixels: the box spans 225–275.
    EXPECT_TRUE(columnIsOpaque(*pixels, 228, 12, 78));
    EXPECT_TRUE(columnIsOpaque(*pixels, 272, 12, 78));
    EXPECT_EQ(alphaAt(*pixels, 221, 45), 0u);
    EXPECT_EQ(alphaAt(*pixels, 279, 45), 0u);
    auto blue = pixels->at(250, 45);
    EXPECT_EQ((std::array<unsigned, 3>{blue[0], blue[1], blue[2]}),
              (std::array<unsigned, 3>{0, 0, 255}));
}

TEST_F(TextRendererTest, ParagraphsRunInTheDirectionTheHTMLGivesThem) {
    // A Hebrew letter (from whichever font has it) before a box "X"; a lone box flush right
    // spans columns 445–495. A browser lays Hebrew out left to right unless told
    // otherwise, and alignment names a side of the box, not of the script.
    struct Case {
        std::string html;
        bool inkLeft, inkRight;
    };
    // The Hebrew letter comes first in the span, so in a left-to-right paragraph its glyph sits at
    // the left edge.
    const std::string hebrew = span(boxFont, "\u05d0X");
    const std::vector<Case> cases{
        {"<p>" + hebrew + "</p>", true, false},
        {"<p style='text-align: right'>" + hebrew + "</p>", false, true},
        {"<p dir='rtl'>" + span(boxFont, "X") + "</p>", false, true},
        {"<p style='direction: rtl; text-align: left'>" + span(boxFont, "X") + "</p>", true, false},
        {"<p dir='rtl' style='text-align: end'>" + span(boxFont, "X") + "</p>", true, false},
    };
    for (const auto& c : cases) {
        auto pixels = decode(render(c.html, {50, 20}, tenPixelsPerMillimetre));
        ASSERT_TRUE(pixels) << c.html;
        // Looks for any ink in the first line's rows 0–99 between the given columns.
        auto inkIn = [&](unsigned fromX, unsigned toX) {
            for (unsigned x = fromX; x < toX; ++x) {
                for (unsigned y = 0; y < 100; ++y) {
                    if (alphaAt(*pixels, x, y) != 0) {
                        return true;
                    }
                }
            }
            return false;
        };
        EXPECT_EQ(inkIn(0, 200), c.inkLeft) << c.html;
        EXPECT_EQ(inkIn(300, 500), c.inkRight) << c.html;
        // Column 470 lies inside the flush-right box at 445–495. Cases with the Hebrew letter are
        // skipped because that glyph's width depends on whichever font supplies it.
        if (c.inkRight && c.html.find(hebrew) == std::string::npos) {
            EXPECT_TRUE(columnIsOpaque(*pixels, 470, 12, 78)) << c.html; // flush with the right edge
        }
    }
}

TEST_F(TextRendererTest, DeeplyNestedHTMLIsRendered) {
    std::string html;
    // Fifty thousand unclosed spans nest deeply; the X inside must still render where an unnested
    // one would.
    for (int i = 0; i < 50000; ++i) {
        html += "<span>";
    }
    auto pixels = decode(render(html + span(boxFont, "X"), {50, 20}, tenPixelsPerMillimetre));
    ASSERT_TRUE(pixels);
    EXPECT_TRUE(columnIsOpaque(*pixels, 30, 12, 78));
}

TEST_F(TextRendererTest, LinesFollowTheRewrittenLineHeight) {
    // Font 5 mm (50 px, box 35 px, descent 10 px); line-height 10 mm → 38 layout points ×
    // 1.3333 = 50.6654 points = 134.05 px per line, baseline 10 px above each line's bottom.
    auto rendered =
        render(span("font-family: ZebTest; font-size: 5mm; line-height: 10mm;", "X<br>X"), {20, 40},
               tenPixelsPerMillimetre);
    auto pixels = decode(rendered);
    ASSERT_TRUE(pixels);
    // The first line ends at 134.05, so its baseline is at 124.05 and its box covers rows
    // 89.05–124.05; the second line's box covers 223.1–258.1. Each check keeps about two pixels
    // inside those edges and about three outside.
    EXPECT_EQ(alphaAt(*pixels, 15, 86), 0u);
    EXPECT_TRUE(columnIsOpaque(*pixels, 15, 91, 122));
    EXPECT_EQ(alphaAt(*pixels, 15, 127), 0u);
    EXPECT_EQ(alphaAt(*pixels, 15, 220), 0u);
    EXPECT_TRUE(columnIsOpaque(*pixels, 15, 225, 256));
    EXPECT_EQ(alphaAt(*pixels, 15, 261), 0u);
}

TEST_F(TextRendererTest, CentringMovesTheTextDownByTheFontsMetrics) {
    // H = 500 px; text height 100 px; x-height 50 px, font box 20 px below the baseline:
    // top = (500 − 100 − (25 + 20) ÷ 2) ÷ 2 = 188.75, so the box spans rows 198.75–268.75.
    auto rendered = render(span(boxFont, "X"), {50, 50}, tenPixelsPerMillimetre, true);
    auto pixels = decode(rendered);
    ASSERT_TRUE(pixels);
    EXPECT_FALSE(rendered.isClipped);
    EXPECT_EQ(alphaAt(*pixels, 30, 196), 0u);
    EXPECT_TRUE(columnIsOpaque(*pixels, 30, 200, 267));
    EXPECT_EQ(alphaAt(*pixels, 30, 271), 0u);
}

TEST_F(TextRendererTest, EmptyTextIsATransparentImageThatFits) {
    // All three forms of empty text give a fully transparent 100 × 40 image (10 × 4 mm at 254 dpi)
    // that is not flagged as clipped.
    for (const std::string html : {"", "<p></p>", "<p><br></p>"}) {
        auto rendered = render(html, {10, 4}, 254, false);
        auto pixels = decode(rendered);
        ASSERT_TRUE(pixels) << html;
        EXPECT_EQ(pixels->width, 100u);
        EXPECT_EQ(pixels->height, 40u);
        EXPECT_FALSE(rendered.isClipped);
        for (unsigned y = 0; y < 40; ++y) {
            ASSERT_TRUE(rowIsTransparent(*pixels, y)) << html << " row " << y;
        }
    }
}

TEST_F(TextRendererTest, ClippingAllowsFivePercentOfOneLineSpreadOverAllLines) {
    // At 96 dpi a layout point is a pixel; lines of the 50 px box font are 50 px high and
    // paragraphs are 0.02 px apart. Box heights are given in pixels.
    struct Case {
        int lines;
        double heightInPixels;
        bool clipped;
    };
    const std::vector<Case> cases{
        {1, 50, false},  {1, 48, false}, {1, 47, true},
        {2, 98, false},  {2, 97, true},  // 100.02 × 0.975 = 97.52
        {3, 148, false}, {3, 147, true}, // 150.04 × 0.98333 = 147.54
    };
    for (const auto& c : cases) {
        std::string characters = "X";
        for (int line = 1; line < c.lines; ++line) {
            characters += "<br>X";
        }
        auto rendered = render(span("font-family: ZebTest; font-size: 50px;", characters),
                               {50, c.heightInPixels * 25.4 / 96}, 96);
        ASSERT_TRUE(rendered.file);
        EXPECT_EQ(rendered.isClipped, c.clipped) << c.lines << " lines in " << c.heightInPixels;
    }
    // Centred text is measured unwrapped, so its width counts.
    auto tooWide =
        render(span("font-family: ZebTest; font-size: 50px;", "XXXX"), {20, 50}, 96, true);
    EXPECT_TRUE(tooWide.isClipped);
    // Six boxes wrap within 50 mm into several 50 px lines, which don't fit 20 mm (about 75.6 px).
    auto wrapped = render(span("font-family: ZebTest; font-size: 50px;", "XX XX XX"), {50, 20}, 96);
    EXPECT_TRUE(wrapped.isClipped) << "wrapped lines count by height";
}

TEST_F(TextRendererTest, RepeatedRequestsAreAnsweredFromTheFileUntilTheCacheDropsTheKey) {
    auto html = span(boxFont, "XXXXXXXXXX");
    // Ten 60-pixel advances are wider than the 200-pixel box, so the first render is clipped.
    auto first = render(html, {20, 20}, tenPixelsPerMillimetre, false);
    ASSERT_TRUE(first.file);
    EXPECT_TRUE(first.isClipped);
    // The file is overwritten with a six-byte marker so that any re-render would be visible.
    std::ofstream(*first.file, std::ios::trunc) << "marker";

    // Centring isn't part of the key, so the centred request is answered from the cache with the
    // same file and the stored clipped flag, and the marker stays.
    auto centred = render(html, {20, 20}, tenPixelsPerMillimetre, true);
    EXPECT_EQ(centred.file, first.file);
    EXPECT_TRUE(centred.isClipped);
    EXPECT_EQ(test::PNGFileReader::bytes(*first.file).size(), 6u) << "not rendered again";

    // Once the key is removed, the same request renders again to the same path and yields a
    // decodable image.
    ZETextRenderer::cache().remove(
        ZETextRenderer::keyFromHTML(html, {20, 20}, tenPixelsPerMillimetre));
    auto again = render(html, {20, 20}, tenPixelsPerMillimetre, false);
    EXPECT_EQ(again.file, first.file);
    EXPECT_TRUE(decode(again));
}

TEST_F(TextRendererTest, FailedRenderIsNeitherCachedNorLeftOnDisk) {
    // Wider than any Cairo surface can be.
    auto html = span(boxFont, "X");
    // 5000 mm at 10 pixels per mm is 50000 pixels wide.
    auto failed = render(html, {5000, 1}, tenPixelsPerMillimetre);
    EXPECT_FALSE(failed.file);
    EXPECT_FALSE(ZETextRenderer::cache().clippedFlag(
        ZETextRenderer::keyFromHTML(html, {5000, 1}, tenPixelsPerMillimetre)));
    // The temporary folder must be empty, so neither a partial nor a finished image is left
    // behind.
    EXPECT_TRUE(std::filesystem::is_empty(AppDirectories::temporary()));
}

TEST_F(TextRendererTest, UnreadableHTMLRendersTransparentAndFits) {
    // HTML the renderer can't read gives a transparent 50 × 50 image that isn't flagged as
    // clipped.
    auto rendered = render("<p>\xff</p>", {5, 5}, 254);
    auto pixels = decode(rendered);
    ASSERT_TRUE(pixels);
    EXPECT_FALSE(rendered.isClipped);
    EXPECT_TRUE(rowIsTransparent(*pixels, 25));
}

TEST_F(TextRendererTest, ImageWithoutPixelsSucceedsWithoutFile) {
    // At 0 dpi the image has no pixels: a path is still returned, but no file exists there.
    auto rendered = render(span(boxFont, "X"), {50, 20}, 0);
    ASSERT_TRUE(rendered.file);
    EXPECT_FALSE(std::filesystem::exists(*rendered.file));
    EXPECT_FALSE(rendered.isClipped);
}

} // namespace
} // namespace zeb
