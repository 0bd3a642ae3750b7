#include "pictures/render/RawPicture.h"

#include "pictures/render/DecodeFailures.h"
#include "pictures/metadata/PictureFile.h"
#include "pictures/render/VipsImageRef.h"
#include "pictures/render/VipsRuntime.h"

#include <libraw/libraw.h>
#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <memory>
#include <string_view>

namespace zeb {
namespace {

// Nikon's NEF and NRW are left out on purpose.
constexpr std::array<std::string_view, 27> rawExtensions = {
    "3fr", "ari", "arw", "bay", "cap", "cr2", "cr3", "crw", "dcr", "dcs", "dng", "erf", "fff", "iiq",
    "k25", "kdc", "mdc", "mef", "mos", "mrw", "orf", "pef", "raf", "rw2", "rwl", "srw", "x3f"};

// libvips caps image dimensions far below the 64-bit sizes a request may carry.
constexpr std::int64_t largestSide = 10'000'000;

struct ProcessedFree {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using Processed = std::unique_ptr<libraw_processed_image_t, ProcessedFree>;

using ImageRef = VipsImageRef;

bool isNikonRaw(const LibRaw& raw) {
    std::string_view make = raw.imgdata.idata.make;
    return make.starts_with("Nikon") && raw.imgdata.idata.dng_version == 0;
}

// The file opened by LibRaw, with its allocation limit; none with `message` set when LibRaw
// does not read it.
std::unique_ptr<LibRaw> openAny(const std::string& path, std::string& message) {
    // LibRaw's working data is several megabytes: never on a pool thread's stack.
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    raw->imgdata.params.max_raw_memory_mb = RawPicture::largestAllocationMegabytes;
    // Opened through the regular file checked here: LibRaw would wait on a FIFO for good.
    PictureFile file(path);
    if (!file) {
        message = "not a regular file that opens";
        return nullptr;
    }
    if (int status = raw->open_file(file.path().c_str()); status != LIBRAW_SUCCESS) {
        message = LibRaw::strerror(status);
        return nullptr;
    }
    return raw;
}

// As `openAny`, and none for a raw file we leave out or one beyond the size limit.
std::unique_ptr<LibRaw> openRaw(const std::string& path, std::string& message) {
    auto raw = openAny(path, message);
    if (!raw) {
        return nullptr;
    }
    if (isNikonRaw(*raw)) {
        message = "Nikon raw files are not read";
        return nullptr;
    }
    const auto& sizes = raw->imgdata.sizes;
    if (sizes.width == 0 || sizes.height == 0 ||
        std::int64_t{sizes.raw_width} * sizes.raw_height > RawPicture::largestPixelCount) {
        message = "raw picture of " + std::to_string(sizes.raw_width) + "x" + std::to_string(sizes.raw_height) +
                  " pixels is beyond the limit";
        return nullptr;
    }
    return raw;
}

int orientationOfFlip(int flip) {
    switch (flip) {
    case 3:
        return 3;
    case 5:
        return 8;
    case 6:
        return 6;
    default:
        return 1;
    }
}

// The embedded preview at most `size` on its longer side, decoded at that size where it is a
// JPEG, and turned as the raw picture is; none when there is no preview LibRaw can give or
// libvips decode.
ImageRef preview(LibRaw& raw, std::int64_t size, std::string& message) {
    if (int status = raw.unpack_thumb(); status != LIBRAW_SUCCESS) {
        message = LibRaw::strerror(status);
        return nullptr;
    }
    int status = LIBRAW_SUCCESS;
    Processed thumb(raw.dcraw_make_mem_thumb(&status));
    if (!thumb) {
        message = LibRaw::strerror(status);
        return nullptr;
    }
    int longest = static_cast<int>(std::min<std::int64_t>(size, largestSide));
    VipsImage* out = nullptr;
    if (thumb->type == LIBRAW_IMAGE_JPEG) {
        // The preview's own orientation tag, if any, is not what counts: the raw picture's is.
        if (vips_thumbnail_buffer(thumb->data, thumb->data_size, &out, longest, "height", longest, "size",
                                  VIPS_SIZE_DOWN, "no_rotate", TRUE, nullptr) != 0) {
            message = VipsRuntime::takeMessage();
            return nullptr;
        }
    } else {
        ImageRef bitmap(vips_image_new_from_memory(thumb->data, thumb->data_size, thumb->width, thumb->height,
                                                   thumb->colors, VIPS_FORMAT_UCHAR));
        if (!bitmap || vips_thumbnail_image(bitmap.get(), &out, longest, "height", longest, "size", VIPS_SIZE_DOWN,
                                            "no_rotate", TRUE, nullptr) != 0) {
            message = VipsRuntime::takeMessage();
            return nullptr;
        }
    }
    ImageRef scaledPreview(out);
    VipsImage* copy = nullptr;
    if (vips_copy(scaledPreview.get(), &copy, nullptr) != 0) {
        message = VipsRuntime::takeMessage();
        return nullptr;
    }
    ImageRef tagged(copy);
    vips_image_set_int(tagged.get(), VIPS_META_ORIENTATION, orientationOfFlip(raw.imgdata.sizes.flip));
    VipsImage* turned = nullptr;
    if (vips_autorot(tagged.get(), &turned, nullptr) != 0) {
        message = VipsRuntime::takeMessage();
        return nullptr;
    }
    ImageRef upright(turned);
    // Computed now, while the preview's bytes are still there.
    VipsImage* inMemory = vips_image_copy_memory(upright.get());
    if (!inMemory) {
        message = VipsRuntime::takeMessage();
    }
    return ImageRef(inMemory);
}

// The raw data developed to 8-bit sRGB; LibRaw applies the orientation itself.
ImageRef developed(LibRaw& raw, std::string& message) {
    raw.imgdata.params.output_bps = 8;
    raw.imgdata.params.use_camera_wb = 1;
    int status = raw.unpack();
    if (status == LIBRAW_SUCCESS) {
        status = raw.dcraw_process();
    }
    if (status != LIBRAW_SUCCESS) {
        message = LibRaw::strerror(status);
        return nullptr;
    }
    Processed bitmap(raw.dcraw_make_mem_image(&status));
    if (!bitmap) {
        message = LibRaw::strerror(status);
        return nullptr;
    }
    auto* image = vips_image_new_from_memory_copy(bitmap->data, bitmap->data_size, bitmap->width,
                                                  bitmap->height, bitmap->colors, VIPS_FORMAT_UCHAR);
    if (!image) {
        message = VipsRuntime::takeMessage();
        return nullptr;
    }
    image->Type = bitmap->colors >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
    return ImageRef(image);
}

ImageRef scaled(ImageRef image, std::int64_t size, std::string& message) {
    auto longest = std::max(vips_image_get_width(image.get()), vips_image_get_height(image.get()));
    if (size >= longest) {
        return image;
    }
    VipsImage* out = nullptr;
    int target = static_cast<int>(std::min(size, largestSide));
    if (vips_thumbnail_image(image.get(), &out, target, "height", target, "size", VIPS_SIZE_DOWN, nullptr) != 0) {
        message = VipsRuntime::takeMessage();
        return nullptr;
    }
    return ImageRef(out);
}

} // namespace

bool RawPicture::isRawName(const std::string& name) {
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    auto extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(rawExtensions.begin(), rawExtensions.end(), extension) != rawExtensions.end();
}

RawPicture::Kind RawPicture::kindOf(const std::string& path) {
    std::string ignored;
    auto raw = openAny(path, ignored);
    if (!raw) {
        return Kind::notRaw;
    }
    if (isNikonRaw(*raw)) {
        return Kind::leftOut;
    }
    return raw->imgdata.idata.dng_version != 0 ? Kind::dng : Kind::raw;
}

bool RawPicture::opens(const std::string& path) {
    std::string ignored;
    return openRaw(path, ignored) != nullptr;
}

std::optional<PictureProperties> RawPicture::properties(const std::string& path, std::string& message) {
    auto raw = openRaw(path, message);
    if (!raw) {
        return std::nullopt;
    }
    // The size of the developed picture: some sensors have no square pixels or lie turned
    // by 45 degrees. LibRaw gives it turned upright where it says so; we keep it as stored.
    raw->adjust_sizes_info_only();
    const auto& sizes = raw->imgdata.sizes;
    bool turned = (raw->imgdata.progress_flags & LIBRAW_PROGRESS_FLIP) != 0;
    PictureProperties properties;
    properties.width = turned ? sizes.iheight : sizes.iwidth;
    properties.height = turned ? sizes.iwidth : sizes.iheight;
    properties.orientation = orientationOfFlip(raw->imgdata.sizes.flip);
    properties.loader = "libraw";
    if (std::time_t stamp = raw->imgdata.other.timestamp; stamp > 0) {
        // LibRaw made the time stamp from the camera's local time; this gives that text back.
        std::tm local{};
        char text[32];
        if (localtime_r(&stamp, &local) && std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local) > 0) {
            properties.dateTimeOriginal = std::string(text);
        }
    }
    return properties;
}

VipsImage* RawPicture::upright(const std::string& path, std::int64_t size, std::string& message) {
    auto raw = openRaw(path, message);
    if (!raw) {
        return nullptr;
    }
    // A preview at least as large as asked is much faster than developing the raw data.
    const auto& thumbnail = raw->imgdata.thumbnail;
    std::int64_t previewSide = std::max(thumbnail.twidth, thumbnail.theight);
    if (previewSide > 0 && size <= previewSide) {
        std::string previewMessage;
        if (auto image = preview(*raw, size, previewMessage)) {
            return image.release();
        }
    }
    if (auto image = developed(*raw, message)) {
        return scaled(std::move(image), size, message).release();
    }
    // Raw data LibRaw cannot develop (a compression it lacks) still shows through its
    // preview, smaller than asked; the failure is logged all the same.
    std::string previewMessage;
    auto reopened = previewSide > 0 ? openRaw(path, previewMessage) : nullptr;
    auto fallback = reopened ? preview(*reopened, size, previewMessage) : nullptr;
    if (!fallback) {
        return nullptr;
    }
    DecodeFailures::report(path, "libraw", message + "; its preview is shown instead");
    message.clear();
    return fallback.release();
}

} // namespace zeb
