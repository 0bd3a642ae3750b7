/*
 * Converts an HTML fragment into AttributedText: gumbo parses it, and walk visits the tree
 * depth-first with an explicit stack of OpenElement entries, each carrying the computed Style its
 * children inherit. A style is built from the parent's, the tag's defaults, presentational
 * attributes and inline declarations in that order. Block elements surround their content with
 * line feeds, lists keep a stack of counters for item markers, and runs of collapsible white space
 * become one pending space written only before later text that does not start a line. text_,
 * lists_ and pendingSpace_ are shared by these steps during one walk.
 */
#include "text/HTMLTextImporter.h"

#include "text/CSSValues.h"
#include "text/InlineStyle.h"

#include <glib.h>
#include <gumbo.h>

#include <memory>
#include <map>
#include <set>

namespace zeb {
namespace {

// Elements that end any open line before their content and after it; display in an inline style
// can change this per element.
const std::set<GumboTag> blockTags{
    GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,    GUMBO_TAG_BLOCKQUOTE,
    GUMBO_TAG_BODY,    GUMBO_TAG_CENTER,  GUMBO_TAG_DD,       GUMBO_TAG_DIV,
    GUMBO_TAG_DL,      GUMBO_TAG_DT,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION,
    GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER,  GUMBO_TAG_FORM,     GUMBO_TAG_H1,
    GUMBO_TAG_H2,      GUMBO_TAG_H3,      GUMBO_TAG_H4,       GUMBO_TAG_H5,
    GUMBO_TAG_H6,      GUMBO_TAG_HEADER,  GUMBO_TAG_HR,       GUMBO_TAG_HTML,
    GUMBO_TAG_LI,      GUMBO_TAG_MAIN,    GUMBO_TAG_NAV,      GUMBO_TAG_OL,
    GUMBO_TAG_P,       GUMBO_TAG_PRE,     GUMBO_TAG_SECTION,  GUMBO_TAG_TABLE,
    GUMBO_TAG_TR,      GUMBO_TAG_UL,
};

// Elements dropped together with everything inside them.
const std::set<GumboTag> hiddenTags{
    GUMBO_TAG_HEAD, GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE,    GUMBO_TAG_TITLE,
    GUMBO_TAG_META, GUMBO_TAG_LINK,   GUMBO_TAG_TEMPLATE, GUMBO_TAG_NOSCRIPT,
};

// Parse errors are not kept: each one copies the stack of open elements, which makes deeply
// nested fragments take quadratic time and memory.
const GumboOptions& parseOptions() {
    static const GumboOptions options = [] {
        GumboOptions withoutErrors = kGumboDefaultOptions;
        withoutErrors.max_errors = 0;
        return withoutErrors;
    }();
    return options;
}

bool isCollapsibleSpace(char c) {
    // The five ASCII white-space characters HTML collapses; bytes of other characters, such as a
    // UTF-8 no-break space, count as word characters.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The attribute's raw value, or null when the element lacks it.
const char* attribute(const GumboNode* node, const char* name) {
    const GumboAttribute* found = gumbo_get_attribute(&node->v.element.attributes, name);
    return found ? found->value : nullptr;
}

// ASCII-lowercased keyword to alignment; start and end stay distinct from left and right, and
// unknown words give none so the caller keeps the inherited alignment.
std::optional<ParagraphStyle::Alignment> alignmentNamed(const std::string& value) {
    gchar* lower = g_ascii_strdown(value.c_str(), -1);
    std::string name(lower);
    g_free(lower);
    static const std::map<std::string, ParagraphStyle::Alignment> named{
        {"start", ParagraphStyle::Alignment::start},
        {"end", ParagraphStyle::Alignment::end},
        {"left", ParagraphStyle::Alignment::left},
        {"-webkit-left", ParagraphStyle::Alignment::left},
        {"right", ParagraphStyle::Alignment::right},
        {"-webkit-right", ParagraphStyle::Alignment::right},
    };
    if (auto found = named.find(name); found != named.end()) {
        return found->second;
    }
    if (name == "center" || name == "-webkit-center") {
        return ParagraphStyle::Alignment::center;
    }
    if (name == "justify") {
        return ParagraphStyle::Alignment::justified;
    }
    return std::nullopt;
}

void applyLineHeight(const std::string& value, const FontSpec& font, ParagraphStyle& paragraph) {
    // All three are cleared first so only the form given applies: "1.5" sets a multiple of 1.5,
    // "20px" fixes the height at 20, "150%" at a 16-point font fixes it at 24; anything unparsed
    // leaves none of them set.
    paragraph.minimumLineHeight = paragraph.maximumLineHeight = paragraph.lineHeightMultiple = 0;
    if (auto multiple = CSSValues::number(value)) {
        paragraph.lineHeightMultiple = std::max(0.0, *multiple);
    } else if (auto height = CSSValues::length(value, font.pointSize); height && *height > 0) {
        paragraph.minimumLineHeight = paragraph.maximumLineHeight = *height;
    }
}

// "rtl" or "ltr" in any case; none for anything else ("auto" keeps the parent's direction).
std::optional<bool> rightToLeftNamed(const std::string& value) {
    if (g_ascii_strcasecmp(value.c_str(), "rtl") == 0) {
        return true;
    }
    if (g_ascii_strcasecmp(value.c_str(), "ltr") == 0) {
        return false;
    }
    return std::nullopt;
}

void applyDecoration(const std::string& value, CharacterStyle& character) {
    // "none" clears inherited decorations before the keywords are added, so "none underline"
    // leaves only underline; without it decorations add to the parent's.
    if (value.find("none") != std::string::npos) {
        character.underline = character.strikethrough = false;
    }
    character.underline = character.underline || value.find("underline") != std::string::npos;
    character.strikethrough =
        character.strikethrough || value.find("line-through") != std::string::npos;
}

} // namespace

std::optional<AttributedText> HTMLTextImporter::import(const std::string& html) {
    if (!g_utf8_validate(html.data(), static_cast<gssize>(html.size()), nullptr)) {
        return std::nullopt;
    }
    // The deleter frees the output with the same options it was parsed with.
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&parseOptions(), html.data(), html.size()),
        [](GumboOutput* parsed) { gumbo_destroy_output(&parseOptions(), parsed); });
    if (!output) {
        return std::nullopt;
    }
    HTMLTextImporter importer;
    importer.walk(output->document);
    return std::move(importer.text_);
}

HTMLTextImporter::Style HTMLTextImporter::defaultStyle() {
    // Serif at 16 points, regular weight, upright; other fields keep their defaults.
    Style style;
    style.font = FontSpec{"serif", CSSValues::defaultFontSize, FontSpec::regularWeight, false};
    return style;
}

// Walks the tree with a stack of its own: documents nest as deep as their author likes.
void HTMLTextImporter::walk(const GumboNode* document) {
    std::vector<OpenElement> open;
    open.push_back({document, defaultStyle()});
    while (!open.empty()) {
        OpenElement& current = open.back();
        const GumboVector& children = current.node->type == GUMBO_NODE_DOCUMENT
                                          ? current.node->v.document.children
                                          : current.node->v.element.children;
        // All children visited: finish the element (trailing line feed, list pop) and return to
        // its parent.
        if (current.nextChild == children.length) {
            closeElement(current);
            open.pop_back();
            continue;
        }
        // The index advances before the child is visited, because visiting may push onto open and
        // move its elements, leaving current dangling.
        visitChild(static_cast<const GumboNode*>(children.data[current.nextChild++]), open);
    }
}

void HTMLTextImporter::visitChild(const GumboNode* child, std::vector<OpenElement>& open) {
    switch (child->type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        if (auto element = openElement(child, open.back().style)) {
            open.push_back(std::move(*element));
        }
        break;
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
        visitText(child->v.text.text, open.back().style);
        break;
    default:
        break;
    }
}

// Starts an element whose children come next; none when it shows nothing of them.
std::optional<HTMLTextImporter::OpenElement>
HTMLTextImporter::openElement(const GumboNode* node, const Style& parentStyle) {
    GumboTag tag = node->v.element.tag;
    // Returning none means no entry is pushed, so none of the element's descendants are visited.
    if (hiddenTags.contains(tag)) {
        return std::nullopt;
    }
    bool hidden = false;
    bool isBlock = blockTags.contains(tag);
    Style style = elementStyle(node, parentStyle, hidden, isBlock);
    if (hidden) {
        return std::nullopt;
    }
    // A line break ends the line at once, drops any pending space and has no content of its own.
    if (tag == GUMBO_TAG_BR) {
        pendingSpace_.reset();
        appendCharacters("\n", style);
        return std::nullopt;
    }
    // startLength is taken before startBlock may add a separating line feed; endBlock compares
    // against it to tell whether anything was added.
    OpenElement element{node, std::move(style), 0, text_.length(), isBlock,
                        tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL};
    if (isBlock) {
        // The separating line feed takes the parent's style, as it belongs to the surrounding
        // text.
        startBlock(parentStyle);
    }
    if (element.isList) {
        // Each list gets its own counter, starting at 1; nested lists stack.
        lists_.push_back({tag == GUMBO_TAG_OL, 1});
    }
    if (tag == GUMBO_TAG_LI) {
        // Comes after startBlock, so the marker opens the item's line.
        appendListMarker(element.style);
    }
    return element;
}

void HTMLTextImporter::closeElement(const OpenElement& element) {
    if (element.isList) {
        lists_.pop_back();
    }
    if (element.isBlock) {
        endBlock(element.startLength, element.style);
    }
}

HTMLTextImporter::Style HTMLTextImporter::elementStyle(const GumboNode* node,
                                                       const Style& parentStyle, bool& hidden,
                                                       bool& isBlock) const {
    // Later steps override earlier ones: tag defaults, then presentational attributes, then inline
    // declarations in their written order.
    Style style = parentStyle;
    applyDefaults(node->v.element.tag, style);
    applyPresentationalAttributes(node, style);
    if (const char* declarations = attribute(node, "style")) {
        // Relative values such as em sizes and bolder weights are resolved against parentStyle,
        // not against this element's defaults, so font-size: 2em inside an h1 doubles the parent's
        // size.
        for (const auto& [property, value] : InlineStyle::parse(declarations)) {
            applyDeclaration(property, value, parentStyle, style, hidden, isBlock);
        }
    }
    return style;
}

// The user-agent style sheet, for the elements that change how text looks.
void HTMLTextImporter::applyDefaults(int tag, Style& style) {
    static const std::map<int, double> headingScale{
        {GUMBO_TAG_H1, 2.0}, {GUMBO_TAG_H2, 1.5},  {GUMBO_TAG_H3, 1.17},
        {GUMBO_TAG_H4, 1.0}, {GUMBO_TAG_H5, 0.83}, {GUMBO_TAG_H6, 0.67},
    };
    if (auto scale = headingScale.find(tag); scale != headingScale.end()) {
        // Headings scale the inherited size: from 16, h1 gives 32 and h3 about 18.72, all bold.
        style.font.pointSize *= scale->second;
        style.font.weight = FontSpec::boldWeight;
    }
    switch (tag) {
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
        style.font.weight = FontSpec::boldWeight;
        break;
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_VAR:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_ADDRESS:
        style.font.italic = true;
        break;
    case GUMBO_TAG_U:
    case GUMBO_TAG_INS:
        style.character.underline = true;
        break;
    case GUMBO_TAG_S:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_DEL:
        style.character.strikethrough = true;
        break;
    case GUMBO_TAG_SMALL:
        style.font.pointSize /= 1.2;
        break;
    case GUMBO_TAG_BIG:
        style.font.pointSize *= 1.2;
        break;
    case GUMBO_TAG_CENTER:
        style.paragraph.alignment = ParagraphStyle::Alignment::center;
        break;
    case GUMBO_TAG_PRE:
        style.preservesWhiteSpace = true;
        [[fallthrough]];
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_SAMP:
        style.font.family = "monospace";
        break;
    default:
        break;
    }
}

void HTMLTextImporter::applyPresentationalAttributes(const GumboNode* node, Style& style) {
    // dir and align apply to any element; unknown values keep the inherited ones.
    if (const char* direction = attribute(node, "dir")) {
        style.paragraph.rightToLeft =
            rightToLeftNamed(direction).value_or(style.paragraph.rightToLeft);
    }
    if (const char* align = attribute(node, "align")) {
        if (auto alignment = alignmentNamed(align)) {
            style.paragraph.alignment = *alignment;
        }
    }
    // face, color and size are read only on <font>.
    if (node->v.element.tag != GUMBO_TAG_FONT) {
        return;
    }
    if (const char* face = attribute(node, "face")) {
        style.font.family = CSSValues::fontFamily(face);
    }
    if (const char* colour = attribute(node, "color")) {
        if (auto parsed = CSSValues::colour(colour)) {
            style.character.colour = *parsed;
        }
    }
    if (const char* size = attribute(node, "size")) {
        if (auto parsed = CSSValues::legacyFontSize(size)) {
            style.font.pointSize = *parsed;
        }
    }
}

void HTMLTextImporter::applyDeclaration(const std::string& property, const std::string& value,
                                        const Style& parentStyle, Style& style, bool& hidden,
                                        bool& isBlock) {
    if (property == "font-family") {
        if (auto family = CSSValues::fontFamily(value); !family.empty()) {
            style.font.family = family;
        }
    } else if (property == "font-size") {
        if (auto size = CSSValues::fontSize(value, parentStyle.font.pointSize)) {
            style.font.pointSize = *size;
        }
    } else if (property == "font-weight") {
        if (auto weight = CSSValues::fontWeight(value, parentStyle.font.weight)) {
            style.font.weight = *weight;
        }
    } else if (property == "font-style") {
        // Any value without italic or oblique, such as "normal", turns italics off.
        style.font.italic =
            value.find("italic") != std::string::npos || value.find("oblique") != std::string::npos;
    } else if (property == "color") {
        if (auto colour = CSSValues::colour(value)) {
            style.character.colour = *colour;
        }
    } else if (property == "text-decoration" || property == "text-decoration-line") {
        applyDecoration(value, style.character);
    } else if (property == "letter-spacing") {
        // Em and % are relative to the element's own size as set so far, and an unparsed value
        // resets spacing to 0 rather than inheriting.
        style.character.letterSpacing =
            value == "normal" ? 0 : CSSValues::length(value, style.font.pointSize).value_or(0);
    } else if (property == "text-align") {
        style.paragraph.alignment = alignmentNamed(value).value_or(style.paragraph.alignment);
    } else if (property == "direction") {
        style.paragraph.rightToLeft = rightToLeftNamed(value).value_or(style.paragraph.rightToLeft);
    } else if (property == "line-height") {
        applyLineHeight(value, style.font, style.paragraph);
    } else if (property == "white-space") {
        // "pre", "pre-wrap", "pre-line" and "break-spaces" keep white space; any other value,
        // "normal" included, collapses it again.
        style.preservesWhiteSpace = value.rfind("pre", 0) == 0 || value == "break-spaces";
    } else if (property == "display") {
        hidden = value == "none";
        // A display declaration replaces the tag's block status: "inline" on a div makes it
        // inline, "block" on a span makes it a block.
        isBlock = value == "block" || value == "list-item" || value == "flex" || value == "grid" ||
                  value == "table";
    }
}

void HTMLTextImporter::visitText(const std::string& characters, const Style& style) {
    if (style.preservesWhiteSpace) {
        // Preserved text first writes any space pending from collapsed text before it.
        flushPendingSpace();
        std::string text;
        for (std::size_t i = 0; i < characters.size(); ++i) {
            if (characters[i] == '\r') {
                text += '\n';
                // CR and CRLF each become one line feed: "a\r\nb\rc" gives "a\nb\nc".
                i += i + 1 < characters.size() && characters[i + 1] == '\n' ? 1 : 0;
            } else {
                text += characters[i];
            }
        }
        appendCharacters(text, style);
        return;
    }
    std::string word;
    for (char c : characters) {
        if (!isCollapsibleSpace(c)) {
            word += c;
            continue;
        }
        if (!word.empty()) {
            // A space pending from earlier white space is written only now, when a word follows.
            flushPendingSpace();
            appendCharacters(word, style);
            word.clear();
        }
        if (!atLineStart()) {
            // A run of white space leaves one pending space with the style of the text it came
            // from; none is kept at a line start, so leading white space in a block vanishes.
            pendingSpace_ = style;
        }
    }
    // A final word is written here; trailing white space instead stays pending for the next text.
    if (!word.empty()) {
        flushPendingSpace();
        appendCharacters(word, style);
    }
}

void HTMLTextImporter::startBlock(const Style& style) {
    // White space before a block boundary is dropped rather than carried into the new line.
    pendingSpace_.reset();
    if (!atLineStart()) {
        appendCharacters("\n", style);
    }
}

void HTMLTextImporter::endBlock(std::size_t startLength, const Style& style) {
    pendingSpace_.reset();
    // An empty block adds no line feed, and none is doubled when the content already ended a line.
    if (text_.length() > startLength && !atLineStart()) {
        appendCharacters("\n", style);
    }
}

void HTMLTextImporter::appendListMarker(const Style& style) {
    // An li outside any ul or ol gets no marker.
    if (lists_.empty()) {
        return;
    }
    auto& list = lists_.back();
    // Ordered items show "1. ", "2. " and so on; unordered ones a bullet and a space.
    appendCharacters(list.ordered ? std::to_string(list.nextNumber++) + ". " : "\u2022 ", style);
}

void HTMLTextImporter::appendCharacters(const std::string& characters, const Style& style) {
    // Appending at the end lets AttributeRuns extend the last run when the style matches, so
    // consecutive pieces in one style share runs.
    text_.append(characters, style.font, style.character, style.paragraph);
}

void HTMLTextImporter::flushPendingSpace() {
    if (pendingSpace_) {
        // Checked again because a line feed may have been written since the space was recorded.
        if (!atLineStart()) {
            appendCharacters(" ", *pendingSpace_);
        }
        pendingSpace_.reset();
    }
}

bool HTMLTextImporter::atLineStart() const {
    // Empty text counts as a line start, so collapsed leading white space is not written.
    return text_.empty() || text_.string().back() == '\n';
}

} // namespace zeb
