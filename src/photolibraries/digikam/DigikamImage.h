#pragma once

#include "photolibraries/digikam/DigikamLibrary.h"
#include "pictures/model/Image.h"

#include <string_view>

namespace zeb {

inline constexpr std::string_view mediaLibrarySourcePrefix = "ZEMediaLibrarySourcePrefix";
inline constexpr std::string_view digikamSourceIdentifier = "digikam";

// A picture of a digiKam library: a plain file, so the base class serves it through `url`.
// Its identifier holds the file's size and modification time, so a changed file is no longer
// the picture an identifier named.
class DigikamImage : public Image {
public:
    explicit DigikamImage(DigikamLibrary::Picture picture);

    struct IdentifierParts {
        std::int64_t size = 0;
        std::string modificationTime; // as written
        std::int64_t id = 0;
    };
    // prefix + "+" + size + "+" + modification time + "+digikam+" + image id
    static std::optional<IdentifierParts> parseIdentifier(std::string_view identifier);

    std::string identifier() const override { return identifier_; }
    std::optional<std::string> url() const override { return picture_.path; }
    bool fileShowsPicture() const override { return !picture_.raw; }
    // A camera raw file is copied developed, as it is shown.
    void copyRetainableImage(const std::string& destination, std::function<void(bool)> completion) override;

private:
    DigikamLibrary::Picture picture_;
    std::string identifier_;
};

} // namespace zeb
