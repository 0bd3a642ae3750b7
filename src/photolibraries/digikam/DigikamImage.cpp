/*
 * Builds and parses digiKam picture identifiers made of five "+"-separated parts: prefix, file
 * size, modification-time token, digiKam source identifier and picture id. copyRetainableImage
 * copies the file as usual when it shows the picture, and otherwise writes a rendered copy of it.
 */
#include "photolibraries/digikam/DigikamImage.h"

#include "core/files/FileAttributes.h"
#include "photolibraries/RenderedCopy.h"
#include "pictures/folders/FileSystemIdentifier.h"

#include <charconv>
#include <vector>

namespace zeb {
namespace {

std::optional<std::int64_t> numberOf(std::string_view text) {
    std::int64_t value = 0;
    // Accepts only text that is entirely a decimal int64. Empty text, trailing characters such as
    // "12a", or an out-of-range value yield none.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

DigikamImage::DigikamImage(DigikamLibrary::Picture picture) : picture_(std::move(picture)) {
    identifier_ = std::string(mediaLibrarySourcePrefix) + "+" + std::to_string(filesize()) + "+" +
                  PictureIdentifier::timeToken(lastModified().value_or(0)) + "+" +
                  std::string(digikamSourceIdentifier) + "+" + std::to_string(picture_.id);
}

std::optional<DigikamImage::IdentifierParts> DigikamImage::parseIdentifier(std::string_view identifier) {
    std::vector<std::string_view> parts;
    // The bound is start <= size, so a trailing "+" still yields an empty last part; an identifier
    // with too many or too few "+" fails the count of five.
    for (std::size_t start = 0; start <= identifier.size();) {
        auto end = std::min(identifier.find('+', start), identifier.size());
        parts.push_back(identifier.substr(start, end - start));
        start = end + 1;
    }
    if (parts.size() != 5 || parts[0] != mediaLibrarySourcePrefix || parts[3] != digikamSourceIdentifier) {
        return std::nullopt;
    }
    auto size = numberOf(parts[1]);
    auto id = numberOf(parts[4]);
    if (!size || !id) {
        return std::nullopt;
    }
    // The time token is kept as text and is not checked here.
    return IdentifierParts{*size, std::string(parts[2]), *id};
}

void DigikamImage::copyRetainableImage(const std::string& destination, std::function<void(bool)> completion) {
    if (fileShowsPicture()) {
        Image::copyRetainableImage(destination, std::move(completion));
        return;
    }
    completion(RenderedCopy::write(picture_.path, destination, false, std::nullopt));
}

} // namespace zeb
