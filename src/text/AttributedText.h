#pragma once

#include "text/AttributeRuns.h"
#include "text/CharacterStyle.h"
#include "text/fonts/FontSpec.h"
#include "text/ParagraphStyle.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeb {

// Styled text: UTF-8 characters with runs of fonts, character styles and paragraph styles.
// Paragraphs are separated by line feeds; a paragraph takes the style at its first position.
class AttributedText {
public:
    struct Paragraph {
        std::size_t start;
        std::size_t end; // excludes the line feed
    };

    const std::string& string() const { return string_; }
    bool empty() const { return string_.empty(); }
    std::size_t length() const { return string_.size(); }

    void append(std::string_view characters, const FontSpec& font, const CharacterStyle& style,
                const ParagraphStyle& paragraphStyle);

    std::optional<FontSpec> fontAt(std::size_t index) const;
    std::optional<ParagraphStyle> paragraphStyleAt(std::size_t index) const;
    const AttributeRuns<FontSpec>& fonts() const { return fonts_; }
    const AttributeRuns<CharacterStyle>& characterStyles() const { return characterStyles_; }
    const AttributeRuns<ParagraphStyle>& paragraphStyles() const { return paragraphStyles_; }

    void setFont(const FontSpec& font);
    // Replaces the paragraph style of the whole text.
    void setParagraphStyle(const ParagraphStyle& style);
    // Replaces every paragraph-style run by a changed copy of it.
    void changeParagraphStyles(const std::function<void(ParagraphStyle&)>& change);
    void deleteLastCharacter();
    // New characters without any attributes.
    void replaceCharacters(std::string characters);

    // The pieces between line feeds; always at least one.
    std::vector<Paragraph> paragraphs() const;

private:
    std::string string_;
    AttributeRuns<FontSpec> fonts_;
    AttributeRuns<CharacterStyle> characterStyles_;
    AttributeRuns<ParagraphStyle> paragraphStyles_;
};

} // namespace zeb
