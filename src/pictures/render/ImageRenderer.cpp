#include "pictures/render/ImageRenderer.h"

#include "core/Bundle.h"
#include "core/files/Hashing.h"
#include "pictures/render/DecodeFailures.h"
#include "pictures/render/HeifPicture.h"
#include "pictures/metadata/PictureFile.h"
#include "pictures/metadata/PictureMetadata.h"
#include "pictures/render/RawPicture.h"
#include "pictures/render/TiffPicture.h"
#include "pictures/render/VipsImageRef.h"
#include "pictures/render/VipsRuntime.h"

#include <vips/vips.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

namespace zeb {
namespace {

// libvips caps image dimensions far below the 64-bit sizes a request may carry.
constexpr std::int64_t largestScaledSize = 10'000'000;

using ImageRef = VipsImageRef;

std::optional<std::string> stringField(VipsImage* image, const char* name) {
    const char* value = nullptr;
    if (vips_image_get_typeof(image, name) == 0 || vips_image_get_string(image, name, &value) != 0 || !value) {
        return std::nullopt;
    }
    return std::string(value);
}

// EXIF text fields read back as "value (value, ASCII, n components, n bytes)".
std::optional<std::string> exifText(VipsImage* image, const char* name) {
    auto text = stringField(image, name);
    if (text) {
        if (auto open = text->find(" ("); open != std::string::npos) {
            text->resize(open);
        }
    }
    return text;
}

constexpr const char* rawDecoder = "libraw";

ImageRef open(const std::string& loader, const std::string& path, VipsAccess access, std::string& message) {
    return ImageRef(VipsRuntime::load(loader, path, access == VIPS_ACCESS_SEQUENTIAL, &message));
}

// The file's thumbnail through a source: a file name given to libvips as text is read for
// "[options]" at its end, so a picture named "x[1]" would never render.
ImageRef thumbnailOfFile(const std::string& path, int longest, std::string& message) {
    VipsSource* source = vips_source_new_from_file(path.c_str());
    if (!source) {
        message = VipsRuntime::takeMessage();
        return nullptr;
    }
    VipsImage* out = nullptr;
    vips_error_clear();
    int failed = vips_thumbnail_source(source, &out, longest, "height", longest, "size", VIPS_SIZE_DOWN, nullptr);
    g_object_unref(source);
    if (failed != 0) {
        message = VipsRuntime::takeMessage();
        return nullptr;
    }
    return ImageRef(out);
}

// A TIFF libvips cannot decode, read by libtiff and scaled.
ImageRef tiffFallback(const std::string& source, std::int64_t size, std::string& message) {
    std::string fallbackMessage;
    ImageRef decoded(TiffPicture::decode(source, fallbackMessage));
    if (!decoded) {
        message += "; " + fallbackMessage;
        return nullptr;
    }
    if (size == ImageRenderer::unscaledSize) {
        return decoded;
    }
    int longest = static_cast<int>(std::min(size, largestScaledSize));
    VipsImage* out = nullptr;
    if (vips_thumbnail_image(decoded.get(), &out, longest, "height", longest, "size", VIPS_SIZE_DOWN, nullptr) != 0) {
        message = VipsRuntime::takeMessage();
        return nullptr;
    }
    return ImageRef(out);
}

ImageRef vipsUpright(const std::string& loader, const std::string& source, std::int64_t size,
                     std::string& message);

ImageRef upright(const std::string& loader, const std::string& source, std::int64_t size, std::string& message) {
    if (loader == rawDecoder) {
        return ImageRef(RawPicture::upright(source, size, message));
    }
    auto image = vipsUpright(loader, source, size, message);
    if (!image && loader == "tiffload") {
        image = tiffFallback(source, size, message);
    }
    return image;
}

ImageRef vipsUpright(const std::string& loader, const std::string& source, std::int64_t size,
                     std::string& message) {
    if (size != ImageRenderer::unscaledSize) {
        int longest = static_cast<int>(std::min(size, largestScaledSize));
        // Phones embed a thumbnail; libvips takes it only when it is larger than asked.
        if (loader == "heifload") {
            if (ImageRef thumbnail(HeifPicture::fromThumbnail(source, longest, message)); thumbnail) {
                return thumbnail;
            }
        }
        return thumbnailOfFile(source, longest, message);
    }
    // An upright picture streams from load to save; turning needs random access.
    auto loaded = open(loader, source, VIPS_ACCESS_SEQUENTIAL, message);
    if (loaded && vips_image_get_orientation(loaded.get()) > 1) {
        loaded = open(loader, source, VIPS_ACCESS_RANDOM, message);
    }
    VipsImage* out = nullptr;
    if (!loaded) {
        return nullptr;
    }
    if (vips_autorot(loaded.get(), &out, nullptr) != 0) {
        message = VipsRuntime::takeMessage();
        return nullptr;
    }
    return ImageRef(out);
}

// A camera raw file developed at full size and turned back to its stored orientation, which is
// what edits of it are made on.
ImageRef storedRaw(const std::string& source, std::string& message) {
    auto properties = RawPicture::properties(source, message);
    ImageRef upright(properties ? RawPicture::upright(source, ImageRenderer::unscaledSize, message) : nullptr);
    if (!upright) {
        return nullptr;
    }
    // Each orientation undoes itself, except the quarter turns 6 and 8, which undo each other.
    int orientation = properties->orientation == 6 ? 8 : properties->orientation == 8 ? 6 : properties->orientation;
    VipsImage* out = nullptr;
    if (vips_copy(upright.get(), &out, nullptr) != 0) {
        return nullptr;
    }
    ImageRef stored(out);
    vips_image_set_int(stored.get(), VIPS_META_ORIENTATION, orientation);
    if (vips_autorot(stored.get(), &out, nullptr) != 0) {
        message = VipsRuntime::takeMessage();
        return nullptr;
    }
    return ImageRef(out);
}

// The stored pixels cropped, then turned by the edit's orientation.
ImageRef edited(const std::string& loader, const std::string& source, const PictureEdit& edit,
                std::string& message) {
    auto loaded = loader == rawDecoder ? storedRaw(source, message) : open(loader, source, VIPS_ACCESS_RANDOM, message);
    if (!loaded) {
        return nullptr;
    }
    VipsImage* out = nullptr;
    if (edit.crop) {
        auto width = vips_image_get_width(loaded.get());
        auto height = vips_image_get_height(loaded.get());
        auto x = std::min<std::int64_t>(edit.crop->x, width - 1);
        auto y = std::min<std::int64_t>(edit.crop->y, height - 1);
        auto w = std::min<std::int64_t>(edit.crop->width, width - x);
        auto h = std::min<std::int64_t>(edit.crop->height, height - y);
        if (vips_extract_area(loaded.get(), &out, int(x), int(y), int(w), int(h), nullptr) != 0) {
            return nullptr;
        }
        loaded = ImageRef(out);
    }
    if (vips_copy(loaded.get(), &out, nullptr) != 0) {
        return nullptr;
    }
    ImageRef turned(out);
    vips_image_set_int(turned.get(), VIPS_META_ORIENTATION, edit.orientation);
    if (vips_autorot(turned.get(), &out, nullptr) != 0) {
        return nullptr;
    }
    return ImageRef(out);
}

// What the file's metadata says of its size, orientation and date.
std::optional<PictureProperties> statedProperties(const std::string& path, const std::string& decoder) {
    auto metadata = PictureMetadata::read(path);
    if (!metadata || metadata->width <= 0 || metadata->height <= 0) {
        return std::nullopt;
    }
    return PictureProperties{metadata->width, metadata->height, std::max(metadata->orientation, 1),
                             metadata->dateTimeOriginal, decoder};
}

// A raw file's facts: LibRaw's size and orientation, which its renditions have; the file's
// own metadata for the date, and for everything where LibRaw cannot read the file.
std::optional<PictureProperties> rawProperties(const std::string& path, std::string& message) {
    auto properties = RawPicture::properties(path, message);
    if (!properties) {
        return statedProperties(path, rawDecoder);
    }
    if (auto date = PictureMetadata::dateTimeOriginal(path)) {
        properties->dateTimeOriginal = date;
    }
    return properties;
}

// The decoder a rendition is made with. A file with a raw name goes to LibRaw at once, which
// examines it (Nikon's, the size limit) as it renders: opening it first would parse it twice.
std::optional<std::string> decoderToRender(const std::string& path) {
    if (RawPicture::isRawName(std::filesystem::path(path).filename().string())) {
        return std::string(rawDecoder);
    }
    return ImageRenderer::decoderOf(path);
}

ImageRef scaledDown(ImageRef image, std::int64_t size) {
    if (!image || size == ImageRenderer::unscaledSize) {
        return image;
    }
    int longest = static_cast<int>(std::min(size, largestScaledSize));
    VipsImage* out = nullptr;
    if (vips_thumbnail_image(image.get(), &out, longest, "height", longest, "size", VIPS_SIZE_DOWN, nullptr) != 0) {
        return nullptr;
    }
    return ImageRef(out);
}

std::string softwareName() {
    const auto& bundle = Bundle::main();
    return bundle.infoString("CFBundleName") + " " + bundle.infoString("CFBundleShortVersionString");
}

// A private copy carrying what every rendition says: upright, and written by us. JPEG has no
// alpha, so transparent pictures are laid on white rather than on black.
ImageRef normalized(VipsImage* image, bool asPng) {
    VipsImage* copy = nullptr;
    if (!asPng && vips_image_hasalpha(image)) {
        double white[] = {255.0, 255.0, 255.0};
        VipsArrayDouble* background = vips_array_double_new(white, 3);
        int failed = vips_flatten(image, &copy, "background", background, nullptr);
        vips_area_unref(VIPS_AREA(background));
        if (failed != 0) {
            return nullptr;
        }
    } else if (vips_copy(image, &copy, nullptr) != 0) {
        return nullptr;
    }
    vips_image_set_int(copy, VIPS_META_ORIENTATION, 1);
    vips_image_set_string(copy, "exif-ifd0-Orientation", "1");
    vips_image_set_string(copy, "exif-ifd0-Software", softwareName().c_str());
    return ImageRef(copy);
}

std::optional<PictureError> write(VipsImage* image, const std::string& destination, bool asPng) {
    auto folder = std::filesystem::path(destination).parent_path().string();
    auto temporary = folder + "/." + newUUID() + (asPng ? ".png" : ".jpg");
    int failed = asPng ? vips_pngsave(image, temporary.c_str(), nullptr)
                       : vips_jpegsave(image, temporary.c_str(), "Q", 95, nullptr);
    if (failed != 0) {
        unlink(temporary.c_str());
        return ImageRenderer::error(ImageRenderer::Error::failedWriting, VipsRuntime::takeMessage());
    }
    if (std::rename(temporary.c_str(), destination.c_str()) != 0) {
        unlink(temporary.c_str());
        return PictureError{GeneralError::io, "cannot move rendition to " + destination};
    }
    return std::nullopt;
}

// One rendition of an allowed picture file: `scale` loads the file it is given (the one checked
// here, which stays open until the rendition is written, so every read reaches it) with the
// file's decoder at its final size. A file that cannot be decoded is logged once.
std::optional<PictureError> renderScaled(
    const std::string& source, const std::string& destination, bool asPng,
    const std::function<ImageRef(const std::string& decoder, const std::string& file, std::string& message)>& scale) {
    PictureFile file(source);
    auto decoder = file ? decoderToRender(source) : std::nullopt;
    if (!decoder) {
        DecodeFailures::report(source, "", file ? "no allowed decoder reads the file" : "not a regular file that opens");
        return ImageRenderer::error(ImageRenderer::Error::couldNotCreateSource, source);
    }
    std::string message;
    // LibRaw opens its file itself, checked the same way, and names it in what it logs.
    auto scaled = scale(*decoder, *decoder == rawDecoder ? source : file.path(), message);
    if (!scaled) {
        if (message.empty()) {
            message = VipsRuntime::takeMessage();
        }
        DecodeFailures::report(source, *decoder, message);
        return ImageRenderer::error(ImageRenderer::Error::couldNotCreateResizedImage, message);
    }
    auto output = normalized(scaled.get(), asPng);
    if (!output) {
        return ImageRenderer::error(ImageRenderer::Error::couldNotCreateDestination, VipsRuntime::takeMessage());
    }
    return write(output.get(), destination, asPng);
}

} // namespace

std::optional<std::string> ImageRenderer::decoderOf(const std::string& path) {
    if (RawPicture::isRawName(std::filesystem::path(path).filename().string())) {
        return RawPicture::opens(path) ? std::optional<std::string>(rawDecoder) : std::nullopt;
    }
    auto loader = VipsRuntime::allowedLoader(path);
    if (!loader) {
        // A file without a raw name (a retained copy) may still be raw.
        return RawPicture::opens(path) ? std::optional<std::string>(rawDecoder) : std::nullopt;
    }
    if (*loader == "tiffload") {
        // DNG and Nikon raw are TIFF inside, where libvips would read a small preview page.
        // Other TIFF files (thermal cameras) may look raw to LibRaw: libvips reads those.
        switch (RawPicture::kindOf(path)) {
        case RawPicture::Kind::dng:
            return std::string(rawDecoder);
        case RawPicture::Kind::leftOut:
            return std::nullopt;
        case RawPicture::Kind::notRaw:
        case RawPicture::Kind::raw:
            break;
        }
    }
    return loader;
}

std::optional<PictureProperties> ImageRenderer::properties(const std::string& path) {
    auto decoder = decoderOf(path);
    bool raw = decoder ? *decoder == rawDecoder : RawPicture::isRawName(std::filesystem::path(path).filename().string());
    if (!decoder && !raw) {
        return std::nullopt;
    }
    std::string message;
    std::optional<PictureProperties> properties;
    if (raw) {
        properties = rawProperties(path, message);
    } else if (ImageRef image(VipsRuntime::load(*decoder, path, true, &message)); image) {
        properties = PictureProperties{};
        properties->width = vips_image_get_width(image.get());
        properties->height = vips_image_get_height(image.get());
        properties->orientation = vips_image_get_orientation(image.get());
        properties->dateTimeOriginal = exifText(image.get(), "exif-ifd2-DateTimeOriginal");
        properties->loader = *decoder;
        // libvips reads EXIF of JPEG, HEIF, WebP and PNG only.
        if (!properties->dateTimeOriginal) {
            properties->dateTimeOriginal = PictureMetadata::dateTimeOriginal(path);
        }
    }
    if (!properties && !raw) {
        // Pictures libvips cannot open (beyond libheif's size limit, subsampled TIFF) still
        // list with the size their metadata states; rendering them fails and is logged then.
        properties = statedProperties(path, *decoder);
    }
    if (!properties) {
        DecodeFailures::report(path, decoder.value_or(rawDecoder), message);
    }
    return properties;
}

std::optional<PictureError> ImageRenderer::render(const std::string& source, const std::string& destination,
                                                  bool asPng, std::int64_t size) {
    return renderScaled(source, destination, asPng,
                        [&](const std::string& decoder, const std::string& file, std::string& message) {
                            return upright(decoder, file, size, message);
                        });
}

std::optional<PictureError> ImageRenderer::renderEdited(const std::string& source, const std::string& destination,
                                                        bool asPng, std::int64_t size, const PictureEdit& edit) {
    return renderScaled(source, destination, asPng,
                        [&](const std::string& decoder, const std::string& file, std::string& message) {
                            return scaledDown(edited(decoder, file, edit, message), size);
                        });
}

PictureError ImageRenderer::error(Error error, const std::string& detail) {
    return PictureError{GeneralError::io, std::string(caseName(error)) + (detail.empty() ? "" : ": " + detail)};
}

const char* ImageRenderer::caseName(Error error) {
    switch (error) {
    case Error::couldNotCreateSource:
        return "couldNotCreateSource";
    case Error::couldNotCreateDestination:
        return "couldNotCreateDestination";
    case Error::couldNotCreateResizedImage:
        return "couldNotCreateResizedImage";
    case Error::errorReadingMetadata:
        return "errorReadingMetadata";
    case Error::failedWriting:
        return "failedWriting";
    }
    return "";
}

} // namespace zeb
