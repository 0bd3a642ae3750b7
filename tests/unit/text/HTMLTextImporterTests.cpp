/*
 * Checks that HTMLTextImporter::import turns HTML into AttributedText laid out as a browser would.
 * The checks cover the character string and the fonts, character styles and paragraph styles found
 * at given character positions. The imported helper flags a refused input as a test failure but
 * still returns an empty text, so later expectations run instead of crashing. Most tests are case
 * tables run in a loop, with the HTML as the failure message. Further tests cover relative and
 * legacy font sizes, direction and alignment, very deep nesting, and input that is not UTF-8.
 */
#include "text/HTMLTextImporter.h"

#include <gtest/gtest.h>

namespace zeb {
namespace {

// Expected sizes are CSS pixels at 96 per inch, so a length in millimetres scales by 96 / 25.4.
// For example, 10mm gives about 37.8, and 12pt (4/3 pixel each) gives 16.
constexpr double pointsPerMillimetre = 96.0 / 25.4;

AttributedText imported(const std::string& html) {
    auto text = HTMLTextImporter::import(html);
    EXPECT_TRUE(text) << html;
    // An empty text keeps string() and the style lookups usable after a failed import.
    return text.value_or(AttributedText{});
}

TEST(HTMLTextImporterTest, LaysOutCharactersAsABrowserWould) {
    struct Case {
        const char* html;
        const char* characters;
    };
    // Rules shown by these cases: non-empty text always ends in one newline, and empty paragraphs
    // vanish. A trailing <br> inside a paragraph adds nothing. Runs of white space collapse
    // outside pre and pre-wrap. List items get a bullet or number prefix. Hidden, style and script
    // content is dropped. Empty input stays empty.
    const std::vector<Case> cases{
        {"<span>x</span>", "x\n"},
        {"<p>A</p><p>B</p>", "A\nB\n"},
        {"<div><p>A</p></div>", "A\n"},
        {"<p>A</p><p><br></p><p>B</p>", "A\n\nB\n"},
        {"<p>A<br></p>", "A\n"},
        {"A<br><br>", "A\n\n"},
        {"<p></p><p>A</p>", "A\n"},
        {"<p>  one \n\t two  </p>", "one two\n"},
        {"<span>a </span><span> b</span>", "a b\n"},
        {"<p>x&nbsp;&amp;&lt;</p>", "x\u00a0&<\n"},
        {"<pre>a  b\nc</pre>", "a  b\nc\n"},
        {"<span style='white-space: pre-wrap'>a  b</span>", "a  b\n"},
        {"<ul><li>a</li><li>b</li></ul><ol><li>c</li></ol>", "\u2022 a\n\u2022 b\n1. c\n"},
        {"<style>p{}</style><script>x()</script><p>t</p>", "t\n"},
        {"<span style='display:none'>gone</span>shown", "shown\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(imported(c.html).string(), c.characters) << c.html;
    }
}

TEST(HTMLTextImporterTest, InlineStylesBecomeFontsAndCharacterStyles) {
    auto text = imported(
        "<p style=\"text-align:center; line-height: 5mm\"><span style=\"font-family: 'Foo Bar', "
        "serif; font-size: 10mm; font-weight: bold; font-style: italic; color: #ff0000; "
        "text-decoration: underline; letter-spacing: 2pt;\">A</span><b>B</b><font size=7>C</font>"
        "<span style='font-size: 12pt; color: rgba(0, 0, 255, 0.5)'>D</span></p>");

    // Positions 0 to 3 are the characters A, B, C and D. The quoted family loses its quotes and
    // the space after the comma.
    auto a = *text.fontAt(0);
    EXPECT_EQ(a.family, "Foo Bar,serif");
    EXPECT_NEAR(a.pointSize, 10 * pointsPerMillimetre, 1e-9);
    EXPECT_TRUE(a.isBold());
    EXPECT_TRUE(a.italic);
    const auto* style = text.characterStyles().valueAt(0);
    ASSERT_TRUE(style);
    EXPECT_EQ(style->colour, (CharacterStyle::Colour{1, 0, 0, 1}));
    EXPECT_TRUE(style->underline);
    EXPECT_NEAR(style->letterSpacing, 2 * 4.0 / 3.0, 1e-9);

    // B lies outside the styled span, so none of the span's family, italic or colour reaches it;
    // only <b> sets weight 700.
    auto b = *text.fontAt(1);
    EXPECT_EQ(b.family, "serif");
    EXPECT_EQ(b.weight, 700);
    EXPECT_FALSE(b.italic);
    // <font size=7> is the largest legacy size, 48.
    EXPECT_DOUBLE_EQ(text.fontAt(2)->pointSize, 48);
    EXPECT_DOUBLE_EQ(text.fontAt(3)->pointSize, 16);
    EXPECT_DOUBLE_EQ(text.characterStyles().valueAt(3)->colour.alpha, 0.5);

    auto paragraph = *text.paragraphStyleAt(0);
    EXPECT_EQ(paragraph.alignment, ParagraphStyle::Alignment::center);
    // A fixed line-height sets minimum and maximum to the same value.
    EXPECT_NEAR(paragraph.minimumLineHeight, 5 * pointsPerMillimetre, 1e-9);
    EXPECT_NEAR(paragraph.maximumLineHeight, 5 * pointsPerMillimetre, 1e-9);
}

TEST(HTMLTextImporterTest, RelativeSizesFollowTheParent) {
    auto text = imported("<div style='font-size: 20px'><span style='font-size: 150%'>a</span>"
                         "<span style='font-size: 0.5em; line-height: 2'>b</span><h1>c</h1></div>");
    // Percent and em resolve against the div's 20px: 150% gives 30 and 0.5em gives 10.
    EXPECT_DOUBLE_EQ(text.fontAt(0)->pointSize, 30);
    EXPECT_DOUBLE_EQ(text.fontAt(1)->pointSize, 10);
    // A unitless line-height becomes a multiple, not a fixed height.
    EXPECT_DOUBLE_EQ(text.paragraphStyleAt(1)->lineHeightMultiple, 2);
    // h1 is a block, so a newline takes position 2 and c sits at 3; its size is twice the parent's
    // 20, and it is bold.
    EXPECT_DOUBLE_EQ(text.fontAt(3)->pointSize, 40);
    EXPECT_TRUE(text.fontAt(3)->isBold());
}

// The seven sizes of <font size>: absolute 1-7, or relative to 3; beyond them the nearest.
TEST(HTMLTextImporterTest, LegacyFontSizesStayWithinTheSevenSizes) {
    // Relative sizes add to 3, and fractions drop to their integer part: "+1" gives 4, or 18;
    // "-1.5" gives -1, so 2, or 13. Results clamp to 1..7, so 0 gives 10 and 9 gives 48. Huge
    // digit strings clamp the same way rather than overflowing.
    struct Case {
        const char* size;
        double points;
    } cases[] = {
        {"1", 10}, {"7", 48}, {"+1", 18}, {"-1", 13}, {"-2", 10}, {"2.7", 13}, {"-1.5", 13},
        {"0", 10}, {"9", 48}, {"+2222222222222222222222222222", 48}, {"-99999999999999999999999", 10},
    };
    for (const auto& c : cases) {
        auto text = imported(std::string("<font size=") + c.size + ">x</font>");
        ASSERT_TRUE(text.fontAt(0)) << c.size;
        EXPECT_DOUBLE_EQ(text.fontAt(0)->pointSize, c.points) << c.size;
    }
}

TEST(HTMLTextImporterTest, DirectionAndAlignmentComeFromTheElementOrItsStyle) {
    using Alignment = ParagraphStyle::Alignment;
    struct Case {
        const char* html;
        bool rightToLeft;
        Alignment alignment;
    };
    // The dir attribute is case-insensitive. dir='auto' keeps the parent's right-to-left even for
    // the left-to-right letter x. A CSS direction overrides an inherited dir. Right-to-left
    // letters alone do not set the direction. left and right stay physical and are not mapped to
    // start and end.
    const std::vector<Case> cases{
        {"<p>\u05d0</p>", false, Alignment::start},
        {"<p dir='RTL'>x</p>", true, Alignment::start},
        {"<div dir='rtl'><p dir='auto'>x</p></div>", true, Alignment::start},
        {"<p style='direction: rtl; text-align: end'>x</p>", true, Alignment::end},
        {"<div dir='rtl'><p style='direction: ltr'>x</p></div>", false, Alignment::start},
        {"<p style='text-align: right'>\u0627</p>", false, Alignment::right},
        {"<p dir='rtl' align='left'>x</p>", true, Alignment::left},
    };
    for (const auto& c : cases) {
        // A missing paragraph style falls back to the default so the comparison still runs.
        auto paragraph = imported(c.html).paragraphStyleAt(0).value_or(ParagraphStyle{});
        EXPECT_EQ(paragraph.rightToLeft, c.rightToLeft) << c.html;
        EXPECT_EQ(paragraph.alignment, c.alignment) << c.html;
    }
}

TEST(HTMLTextImporterTest, DeepNestingIsImportedWithoutRunningOutOfStack) {
    // Fifty thousand spans, none closed; the test passes only if import survives nesting this deep
    // and still ends the text with a newline.
    constexpr int depth = 50000;
    std::string html;
    for (int i = 0; i < depth; ++i) {
        html += "<span style='color: red'>";
    }
    html += "deep";
    EXPECT_EQ(imported(html).string(), "deep\n");
}

TEST(HTMLTextImporterTest, TextThatIsNotUTF8IsRefused) {
    // The bytes 0xFF and 0xFE never occur in UTF-8, so import answers with an empty optional
    // rather than a text.
    EXPECT_FALSE(HTMLTextImporter::import("<p>\xff\xfe</p>"));
}

} // namespace
} // namespace zeb
