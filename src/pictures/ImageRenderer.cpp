/*
 * Renders pictures into JPEG or PNG renditions with libvips and reads their basic properties. A
 * render opens the source as a PictureFile, checks its loader, and lets a scaling step produce
 * upright pixels at the wanted size. normalized then marks the copy upright and flattens alpha for
 * JPEG, and write saves it under a temporary name before renaming it into place. Edited renders
 * crop and turn the stored pixels first and scale afterwards. Errors carry the libvips error
 * buffer, which vipsMessage reads and clears.
 */
#include "pictures/ImageRenderer.h"

#include "core/Bundle.h"
#include "core/Hashing.h"
#include "pictures/PictureFile.h"
#include "pictures/VipsRuntime.h"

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

// Lets unique_ptr release a libvips image by dropping its GObject reference.
struct ImageUnref {
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
using ImageRef = std::unique_ptr<VipsImage, ImageUnref>;

// Clearing after reading keeps one failure's text out of the next failure's message.
std::string vipsMessage() {
    std::string message = vips_error_buffer();
    vips_error_clear();
    return message;
}

std::optional<std::string> stringField(VipsImage* image, const char* name) {
    const char* value = nullptr;
    // A missing field, a field that is not a string, or a null value all give none.
    if (vips_image_get_typeof(image, name) == 0 || vips_image_get_string(image, name, &value) != 0 || !value) {
        return std::nullopt;
    }
    return std::string(value);
}

// EXIF text fields read back as "value (value, ASCII, n components, n bytes)".
std::optional<std::string> exifText(VipsImage* image, const char* name) {
    // Only the text before the first " (" is kept, e.g. "abc (abc, ASCII, 4 components, 4 bytes)"
    // gives "abc"; text without it is returned whole.
    auto text = stringField(image, name);
    if (text) {
        if (auto open = text->find(" ("); open != std::string::npos) {
            text->resize(open);
        }
    }
    return text;
}

ImageRef open(const std::string& path, VipsAccess access) {
    return ImageRef(VipsRuntime::load(path, access == VIPS_ACCESS_SEQUENTIAL));
}

ImageRef upright(const std::string& source, std::int64_t size) {
    VipsImage* out = nullptr;
    // The unscaled size keeps the full pixels and only turns them upright.
    if (size == ImageRenderer::unscaledSize) {
        // An upright picture streams from load to save; turning needs random access.
        auto loaded = open(source, VIPS_ACCESS_SEQUENTIAL);
        // Orientation values above 1 need turning, so the file is opened again for random access.
        if (loaded && vips_image_get_orientation(loaded.get()) > 1) {
            loaded = open(source, VIPS_ACCESS_RANDOM);
        }
        if (!loaded || vips_autorot(loaded.get(), &out, nullptr) != 0) {
            return nullptr;
        }
        return ImageRef(out);
    }
    // vips_thumbnail fits the picture into a square of longest by longest and never enlarges it.
    // With size 1000, a 4000 by 3000 picture becomes 1000 by 750, and a 600 by 400 one stays as it
    // is. Sizes above largestScaledSize are clamped to it.
    int longest = static_cast<int>(std::min(size, largestScaledSize));
    if (vips_thumbnail(source.c_str(), &out, longest, "height", longest, "size", VIPS_SIZE_DOWN, nullptr) != 0) {
        return nullptr;
    }
    return ImageRef(out);
}

// The stored pixels cropped, then turned by the edit's orientation.
ImageRef edited(const std::string& source, const PictureEdit& edit) {
    auto loaded = open(source, VIPS_ACCESS_RANDOM);
    if (!loaded) {
        return nullptr;
    }
    VipsImage* out = nullptr;
    if (edit.crop) {
        auto width = vips_image_get_width(loaded.get());
        auto height = vips_image_get_height(loaded.get());
        // The crop is clamped into the picture: in a 100 pixel wide picture, x 120 and width 50
        // become x 99 and width 1.
        auto x = std::min<std::int64_t>(edit.crop->x, width - 1);
        auto y = std::min<std::int64_t>(edit.crop->y, height - 1);
        auto w = std::min<std::int64_t>(edit.crop->width, width - x);
        auto h = std::min<std::int64_t>(edit.crop->height, height - y);
        if (vips_extract_area(loaded.get(), &out, int(x), int(y), int(w), int(h), nullptr) != 0) {
            return nullptr;
        }
        loaded = ImageRef(out);
    }
    // The copy gets its own metadata, so setting the orientation below leaves the loaded image
    // untouched.
    if (vips_copy(loaded.get(), &out, nullptr) != 0) {
        return nullptr;
    }
    ImageRef turned(out);
    // The edit's orientation replaces whatever the file recorded, and vips_autorot turns the
    // pixels by it.
    vips_image_set_int(turned.get(), VIPS_META_ORIENTATION, edit.orientation);
    if (vips_autorot(turned.get(), &out, nullptr) != 0) {
        return nullptr;
    }
    return ImageRef(out);
}

ImageRef scaledDown(ImageRef image, std::int64_t size) {
    // A null image passes straight through, so a failed edit still reaches the caller as a
    // failure.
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
    // Read from the main bundle: the name and the short version joined by a space.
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
        // The background array is unreferenced whether or not flattening succeeded.
        vips_area_unref(VIPS_AREA(background));
        if (failed != 0) {
            return nullptr;
        }
    } else if (vips_copy(image, &copy, nullptr) != 0) {
        return nullptr;
    }
    // The pixels are already upright, so both the libvips orientation and the EXIF tag say 1;
    // otherwise viewers would turn the picture a second time.
    vips_image_set_int(copy, VIPS_META_ORIENTATION, 1);
    vips_image_set_string(copy, "exif-ifd0-Orientation", "1");
    vips_image_set_string(copy, "exif-ifd0-Software", softwareName().c_str());
    return ImageRef(copy);
}

std::optional<PictureError> write(VipsImage* image, const std::string& destination, bool asPng) {
    auto folder = std::filesystem::path(destination).parent_path().string();
    // The temporary file sits in the destination's folder, hidden by a leading dot, so the rename
    // stays within one file system and readers only ever see a finished file.
    auto temporary = folder + "/." + newUUID() + (asPng ? ".png" : ".jpg");
    int failed = asPng ? vips_pngsave(image, temporary.c_str(), nullptr)
                       : vips_jpegsave(image, temporary.c_str(), "Q", 95, nullptr);
    if (failed != 0) {
        // A failed save may leave a partial temporary file, so it is removed.
        unlink(temporary.c_str());
        return ImageRenderer::error(ImageRenderer::Error::failedWriting, vipsMessage());
    }
    if (std::rename(temporary.c_str(), destination.c_str()) != 0) {
        unlink(temporary.c_str());
        return PictureError{GeneralError::io, "cannot move rendition to " + destination};
    }
    return std::nullopt;
}

// One rendition of an allowed picture file: `scale` loads the file it is given at its final
// size. That file stays open until the rendition is written, so every read reaches it.
std::optional<PictureError> renderScaled(const std::string& source, const std::string& destination, bool asPng,
                                         const std::function<ImageRef(const std::string&)>& scale) {
    PictureFile file(source);
    // The loader is checked on the opened file's path, the same path the scaling step reads.
    if (!file || !VipsRuntime::allowedLoader(file.path())) {
        return ImageRenderer::error(ImageRenderer::Error::couldNotCreateSource, source);
    }
    auto scaled = scale(file.path());
    if (!scaled) {
        return ImageRenderer::error(ImageRenderer::Error::couldNotCreateResizedImage, vipsMessage());
    }
    auto output = normalized(scaled.get(), asPng);
    if (!output) {
        return ImageRenderer::error(ImageRenderer::Error::couldNotCreateDestination, vipsMessage());
    }
    return write(output.get(), destination, asPng);
}

} // namespace

std::optional<PictureProperties> ImageRenderer::properties(const std::string& path) {
    auto loader = VipsRuntime::allowedLoader(path);
    if (!loader) {
        return std::nullopt;
    }
    // The file is loaded for sequential access; only its dimensions and metadata are taken.
    ImageRef image(VipsRuntime::load(*loader, path, true));
    if (!image) {
        return std::nullopt;
    }
    PictureProperties properties;
    properties.width = vips_image_get_width(image.get());
    properties.height = vips_image_get_height(image.get());
    // The orientation is given as recorded; width and height are those of the stored pixels,
    // before any turning.
    properties.orientation = vips_image_get_orientation(image.get());
    properties.dateTimeOriginal = exifText(image.get(), "exif-ifd2-DateTimeOriginal");
    properties.loader = *loader;
    return properties;
}

std::optional<PictureError> ImageRenderer::render(const std::string& source, const std::string& destination,
                                                  bool asPng, std::int64_t size) {
    return renderScaled(source, destination, asPng, [&](const std::string& file) { return upright(file, size); });
}

std::optional<PictureError> ImageRenderer::renderEdited(const std::string& source, const std::string& destination,
                                                        bool asPng, std::int64_t size, const PictureEdit& edit) {
    // Cropping and turning happen at full size and scaling comes only afterwards, so the crop
    // rectangle is in the stored picture's pixels.
    return renderScaled(source, destination, asPng,
                        [&](const std::string& file) { return scaledDown(edited(file, edit), size); });
}

PictureError ImageRenderer::error(Error error, const std::string& detail) {
    // Every renderer error is an io error whose text is the case name followed by the detail, e.g.
    // "failedWriting: " and the libvips message, or the case name alone when the detail is empty.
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
    // Values outside the listed cases give an empty name.
    return "";
}

} // namespace zeb
