#pragma once

#include "pictures/model/Image.h"

#include <array>
#include <optional>
#include <string>

namespace zeb::test {

// A picture that is a plain file, as the folder source's pictures are.
class FileImage : public Image {
public:
    FileImage(std::string identifier, std::optional<std::string> path)
        : identifier_(std::move(identifier)), path_(std::move(path)) {}
    std::string identifier() const override { return identifier_; }
    std::optional<std::string> url() const override { return path_; }

private:
    std::string identifier_;
    std::optional<std::string> path_;
};

// Picture files made with libvips for the tests. The left half of every fixture is white and
// the right half black, so a turn shows in where the white half ends up.
struct PictureFixtures {
    static void writeJpeg(const std::string& path, int width, int height, int orientation = 1,
                          const std::string& dateTimeOriginal = "");
    static void writePng(const std::string& path, int width, int height, bool alpha);
    // A JPEG carrying the colour profile read from `profilePath`, as wide-gamut cameras write.
    static void writeJpegWithProfile(const std::string& path, int width, int height, const std::string& profilePath);
    // A DNG written by HDRMerge, a raw writer of the package registry, from two copies of a real
    // camera's raw file, as `folder`/merged.dng; none when HDRMerge fails.
    static std::string writeDng(const std::string& folder, const std::string& cameraRaw);
    // A HEIF written by libheif whose whole picture is grey `pictureGrey` and whose embedded
    // thumbnail, `thumbnailWidth` on its longer side and of the same shape, is grey `thumbnailGrey`: a
    // rendition's grey tells which of the two it was made from.
    static void writeHeifWithThumbnail(const std::string& path, int width, int height, int pictureGrey,
                                       int thumbnailWidth, int thumbnailGrey);
    struct Decoded {
        int width = 0;
        int height = 0;
        int bands = 0;
        std::string loader;
        int orientation = 0;
        std::string software;
        std::string profile; // the embedded ICC profile's bytes
    };
    static std::optional<Decoded> decode(const std::string& path);
    // The first band's value at (x, y).
    static double pixel(const std::string& path, int x, int y);
    static double alphaAt(const std::string& path, int x, int y);
};

} // namespace zeb::test
