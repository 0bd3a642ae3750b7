#pragma once

#include "text/AttributedText.h"

#include <optional>
#include <string>
#include <vector>

struct GumboInternalNode;

namespace zeb {

// Turns an HTML fragment into styled text the way a browser lays it out: block elements start
// paragraphs, white space collapses, and inline styles (font family, size, weight, style,
// colour, decoration, letter spacing, alignment, line height) become attributes. CSS lengths
// become layout points (CSS pixels).
class HTMLTextImporter {
public:
    // None when the bytes are not UTF-8.
    static std::optional<AttributedText> import(const std::string& html);

private:
    struct Style {
        FontSpec font;
        CharacterStyle character;
        ParagraphStyle paragraph;
        bool preservesWhiteSpace = false;
    };
    struct ListLevel {
        bool ordered = false;
        int nextNumber = 1;
    };

    // An element whose children are being visited.
    struct OpenElement {
        const GumboInternalNode* node;
        Style style;
        unsigned nextChild = 0;
        std::size_t startLength = 0;
        bool isBlock = false;
        bool isList = false;
    };

    static Style defaultStyle();
    void walk(const GumboInternalNode* document);
    void visitChild(const GumboInternalNode* child, std::vector<OpenElement>& open);
    std::optional<OpenElement> openElement(const GumboInternalNode* node, const Style& parentStyle);
    void closeElement(const OpenElement& element);
    void visitText(const std::string& characters, const Style& style);
    Style elementStyle(const GumboInternalNode* node, const Style& parentStyle, bool& hidden,
                       bool& isBlock) const;
    static void applyDefaults(int tag, Style& style);
    static void applyPresentationalAttributes(const GumboInternalNode* node, Style& style);
    static void applyDeclaration(const std::string& property, const std::string& value,
                                 const Style& parentStyle, Style& style, bool& hidden,
                                 bool& isBlock);
    void startBlock(const Style& style);
    void endBlock(std::size_t startLength, const Style& style);
    void appendListMarker(const Style& style);
    void appendCharacters(const std::string& characters, const Style& style);
    void flushPendingSpace();
    bool atLineStart() const;

    AttributedText text_;
    std::optional<Style> pendingSpace_;
    std::vector<ListLevel> lists_;
};

} // namespace zeb
