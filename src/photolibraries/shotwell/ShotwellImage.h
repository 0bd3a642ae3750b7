#pragma once

#include "photolibraries/shotwell/ShotwellPhoto.h"
#include "pictures/model/Image.h"

#include <string_view>

namespace zeb {

inline constexpr std::string_view photoLibrarySourcePrefix = "ZEPhotoKitSourcePrefix";

// A photo of a Shotwell library. Its bytes are the edited copy when there is one, else the
// development of a RAW original, else the original. Shotwell's crop and turn are applied to
// every rendition and retained copy, and are part of the renditions' cache key, since editing
// in Shotwell changes no file.
class ShotwellImage : public Image {
public:
    explicit ShotwellImage(ShotwellPhoto photo);

    // prefix + "+" + exposure time + "+" + row id
    static std::string identifierOf(const ShotwellPhoto& photo);
    // The row id of a picture identifier; none for anything else.
    static std::optional<std::int64_t> photoIdOf(std::string_view identifier);

    const ShotwellPhoto& photo() const { return photo_; }

    std::string identifier() const override;
    std::optional<std::string> url() const override;
    std::string name() const override;
    std::optional<double> exifDate() const override;
    PixelSize pixelSize() const override;
    std::int64_t filesize() const override;
    std::optional<double> lastModified() const override;
    bool fileShowsPicture() const override;
    void copyRetainableImage(const std::string& destination, std::function<void(bool)> completion) override;
    void renderScaledImage(std::int64_t size, const std::string& destination, bool keepPng,
                           RenderCompletion completion) override;
    std::string renditionKey() const override;

private:
    // Whether the file shown as it is already looks as Shotwell shows it.
    bool editChangesFile() const;
    PictureResult<std::string> renderNow(std::int64_t size, const std::string& destination, bool keepPng);

    ShotwellPhoto photo_;
    std::optional<std::string> bytesPath_;
};

} // namespace zeb
