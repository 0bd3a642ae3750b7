/*
 * Decodes a TIFF through libtiff's RGBA reader into an 8-bit RGB libvips image. The file is opened
 * with handlers that keep libtiff's first error in the caller's `message` and drop warnings. The
 * size is checked against `largestPixelCount` before the whole picture is read top row first. Each
 * packed pixel is then split into three bytes with alpha dropped, and copied into a new libvips
 * image marked sRGB.
 */
#include "pictures/render/TiffPicture.h"

#include "pictures/render/VipsImageRef.h"
#include "pictures/render/VipsRuntime.h"

#include <tiffio.h>
#include <vips/vips.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

namespace zeb {
namespace {

// Lets every return after a successful open close the file.
struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

using ImageRef = VipsImageRef;

// The first error of a read is its message; warnings say nothing the caller needs.
int keepError(TIFF*, void* message, const char* module, const char* format, va_list arguments) {
    // `message` is `decode`'s string, which it clears first, so only the first error of this read
    // is kept.
    auto& text = *static_cast<std::string*>(message);
    if (text.empty()) {
        char buffer[512];
        // Longer messages are cut to the 511 characters the buffer holds.
        std::vsnprintf(buffer, sizeof buffer, format, arguments);
        text = std::string(module ? module : "libtiff") + ": " + buffer;
    }
    return 1;
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Per-file handlers: the process-wide ones belong to libvips.
std::unique_ptr<TIFF, TiffClose> openTiff(const std::string& path, std::string& message) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, &message);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
    std::unique_ptr<TIFF, TiffClose> tiff(TIFFOpenExt(path.c_str(), "r", options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

} // namespace

VipsImage* TiffPicture::decode(const std::string& path, std::string& message) {
    message.clear();
    auto tiff = openTiff(path, message);
    if (!tiff) {
        if (message.empty()) {
            message = "libtiff cannot open the file";
        }
        return nullptr;
    }
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    // Missing size tags leave 0 and are refused; the product is formed in 64 bits, so 70,000 ×
    // 70,000 = 4,900,000,000 is compared without 32-bit overflow and is over the limit.
    if (width == 0 || height == 0 || std::int64_t{width} * height > largestPixelCount) {
        message = "TIFF of " + std::to_string(width) + "x" + std::to_string(height) + " pixels is beyond the limit";
        return nullptr;
    }
    // One 32-bit word per pixel: at 100,000,000 pixels this is 400 MB, plus 300 MB more for the
    // RGB copy below.
    std::vector<std::uint32_t> raster(std::size_t{width} * height);
    // `ORIENTATION_TOPLEFT` puts the top row first whatever orientation the file stores; the final
    // 0 lets libtiff go on past errors.
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        // A message from the error handler is kept in place of this general one.
        if (message.empty()) {
            message = "libtiff cannot read the pixels";
        }
        return nullptr;
    }
    // Each pixel is ABGR packed in a 32-bit word: R, G, B, A in memory order on little-endian
    // machines, which TIFFGetR and friends spell out for any byte order.
    std::vector<unsigned char> rgb(std::size_t{width} * height * 3);
    // For the word 0x80FF4020 this writes R 0x20, G 0x40, B 0xFF, and the alpha 0x80 is dropped.
    for (std::size_t i = 0; i < raster.size(); ++i) {
        rgb[i * 3] = static_cast<unsigned char>(TIFFGetR(raster[i]));
        rgb[i * 3 + 1] = static_cast<unsigned char>(TIFFGetG(raster[i]));
        rgb[i * 3 + 2] = static_cast<unsigned char>(TIFFGetB(raster[i]));
    }
    // Copied, so the image does not depend on `rgb`, which is freed on return.
    VipsImage* image = vips_image_new_from_memory_copy(rgb.data(), rgb.size(), static_cast<int>(width),
                                                       static_cast<int>(height), 3, VIPS_FORMAT_UCHAR);
    if (!image) {
        // Taken and cleared so the next libvips failure does not carry this text.
        message = vips_error_buffer();
        vips_error_clear();
        return nullptr;
    }
    // Marks the three bands as sRGB colour rather than leaving them uninterpreted.
    image->Type = VIPS_INTERPRETATION_sRGB;
    return image;
}

} // namespace zeb
