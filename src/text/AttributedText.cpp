/*
 * Keeps the UTF-8 string and its three attribute run sets in step over the same byte positions:
 * appends give new bytes all three attributes, deletions cut the same byte range from every set,
 * and replacing the characters drops all attributes.
 */
#include "text/AttributedText.h"

namespace zeb {

void AttributedText::append(std::string_view characters, const FontSpec& font,
                            const CharacterStyle& style, const ParagraphStyle& paragraphStyle) {
    auto start = string_.size();
    string_.append(characters);
    auto end = string_.size();
    // Appending "ab" to a 3-byte text styles [3, 5); empty characters give start equal to end and
    // add no run.
    fonts_.set(start, end, font);
    characterStyles_.set(start, end, style);
    paragraphStyles_.set(start, end, paragraphStyle);
}

std::optional<FontSpec> AttributedText::fontAt(std::size_t index) const {
    const auto* font = fonts_.valueAt(index);
    return font ? std::optional(*font) : std::nullopt;
}

std::optional<ParagraphStyle> AttributedText::paragraphStyleAt(std::size_t index) const {
    const auto* style = paragraphStyles_.valueAt(index);
    return style ? std::optional(*style) : std::nullopt;
}

void AttributedText::setFont(const FontSpec& font) {
    fonts_.set(0, string_.size(), font);
}

void AttributedText::setParagraphStyle(const ParagraphStyle& style) {
    paragraphStyles_.remove(0, string_.size());
    paragraphStyles_.set(0, string_.size(), style);
}

void AttributedText::changeParagraphStyles(const std::function<void(ParagraphStyle&)>& change) {
    // A copy, because the loop rewrites paragraphStyles_ while iterating.
    auto runs = paragraphStyles_.runs();
    for (auto& run : runs) {
        change(run.value);
        paragraphStyles_.remove(run.start, run.end);
        // set joins a run to an equal one before it, so changed runs may merge.
        paragraphStyles_.set(run.start, run.end, run.value);
    }
}

void AttributedText::deleteLastCharacter() {
    if (string_.empty()) {
        return;
    }
    // Step back over UTF-8 continuation bytes to the last character's first byte.
    auto start = string_.size() - 1;
    // For "é" (bytes C3 A9) start moves from A9 back to C3, so both bytes go.
    while (start > 0 && (static_cast<unsigned char>(string_[start]) & 0xC0) == 0x80) {
        --start;
    }
    auto end = string_.size();
    fonts_.remove(start, end);
    characterStyles_.remove(start, end);
    paragraphStyles_.remove(start, end);
    string_.erase(start);
}

void AttributedText::replaceCharacters(std::string characters) {
    string_ = std::move(characters);
    fonts_.clear();
    characterStyles_.clear();
    paragraphStyles_.clear();
}

std::vector<AttributedText::Paragraph> AttributedText::paragraphs() const {
    std::vector<Paragraph> result;
    std::size_t start = 0;
    // "a\nb" gives [0, 1) and [2, 3); a trailing line feed leaves a last empty paragraph, and an
    // empty string gives [0, 0).
    for (auto lineFeed = string_.find('\n'); lineFeed != std::string::npos;
         lineFeed = string_.find('\n', start)) {
        result.push_back({start, lineFeed});
        start = lineFeed + 1;
    }
    result.push_back({start, string_.size()});
    return result;
}

} // namespace zeb
