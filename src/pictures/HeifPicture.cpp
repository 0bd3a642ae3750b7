/*
 * Makes a downscaled image of a HEIF picture from a thumbnail it already contains, instead of
 * decoding the full picture. `thumbnailSize` inspects the container with libheif and reports the
 * largest embedded thumbnail that has the picture's shape. `fromThumbnail` uses that size to
 * decide whether a thumbnail is big enough. It then decodes the thumbnail through libvips, shrinks
 * it and copies the full picture's colour profile onto the result.
 */
#include "pictures/HeifPicture.h"

#include "pictures/VipsImageRef.h"
#include "pictures/VipsRuntime.h"

#include <libheif/heif.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace zeb {
namespace {

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;

// The image loaded from a HEIF source: the primary picture's header, or its thumbnail.
VipsImageRef loadHeif(const std::string& path, bool thumbnail) {
    // A failed source or load gives an empty reference; the source reference taken here is dropped
    // after the load either way.
    VipsSource* source = vips_source_new_from_file(path.c_str());
    if (!source) {
        return VipsImageRef(nullptr);
    }
    VipsImage* out = nullptr;
    int failed = vips_heifload_source(source, &out, "thumbnail", thumbnail ? TRUE : FALSE, "access",
                                      VIPS_ACCESS_SEQUENTIAL, nullptr);
    g_object_unref(source);
    return VipsImageRef(failed == 0 ? out : nullptr);
}

// A thumbnail has no profile of its own in what phones write; it shows the picture's colours.
void carryProfile(VipsImage* from, VipsImage* to) {
    const void* data = nullptr;
    size_t length = 0;
    // Copies only when `to` has no profile and `from` has a non-empty one.
    if (vips_image_get_typeof(to, VIPS_META_ICC_NAME) == 0 &&
        vips_image_get_blob(from, VIPS_META_ICC_NAME, &data, &length) == 0 && length > 0) {
        vips_image_set_blob_copy(to, VIPS_META_ICC_NAME, data, length);
    }
}

} // namespace

std::optional<PixelSize> HeifPicture::thumbnailSize(const std::string& path) {
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    heif_image_handle* primary = nullptr;
    if (!context || heif_context_read_from_file(context.get(), path.c_str(), nullptr).code != heif_error_Ok ||
        heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) {
        return std::nullopt;
    }
    Handle picture(primary);
    auto width = heif_image_handle_get_width(picture.get());
    auto height = heif_image_handle_get_height(picture.get());
    // A negative count is treated as none; the list call then returns how many ids it filled, and
    // that number bounds the loop.
    int count = heif_image_handle_get_number_of_thumbnails(picture.get());
    std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(count, 0)));
    count = heif_image_handle_get_list_of_thumbnail_IDs(picture.get(), ids.data(), count);
    std::optional<PixelSize> largest;
    for (int i = 0; i < count; ++i) {
        heif_image_handle* found = nullptr;
        if (heif_image_handle_get_thumbnail(picture.get(), ids[i], &found).code != heif_error_Ok) {
            continue;
        }
        Handle thumbnail(found);
        PixelSize size{heif_image_handle_get_width(thumbnail.get()), heif_image_handle_get_height(thumbnail.get())};
        // A thumbnail of another shape (bars, a crop) does not show the picture as it is.
        bool sameShape = size.width > 0 && size.height > 0 &&
                         std::abs(double(size.width) / size.height - double(width) / height) < 0.01 * width / height;
        // A thumbnail counts when its width-to-height ratio is within 1% of the picture's: for a
        // 4032x3024 picture, 320x240 matches and 320x180 is skipped. Among the matches, the one
        // with the most pixels wins.
        if (sameShape && (!largest || size.width * size.height > largest->width * largest->height)) {
            largest = size;
        }
    }
    return largest;
}

VipsImage* HeifPicture::fromThumbnail(const std::string& path, int longest, std::string& message) {
    auto size = thumbnailSize(path);
    // With no matching thumbnail, or one whose longer side is below `longest`, this returns null
    // and leaves `message` untouched.
    if (!size || std::max(size->width, size->height) < longest) {
        return nullptr;
    }
    auto thumbnail = loadHeif(path, true);
    // The full picture is opened only for its colour profile, and only once the thumbnail has
    // loaded. Any failure here fills `message` from VipsRuntime::takeMessage.
    auto picture = thumbnail ? loadHeif(path, false) : VipsImageRef(nullptr);
    VipsImage* out = nullptr;
    // Fits the thumbnail within a longest x longest box, shrinking only.
    if (!picture || vips_thumbnail_image(thumbnail.get(), &out, longest, "height", longest, "size", VIPS_SIZE_DOWN,
                                         nullptr) != 0) {
        message = VipsRuntime::takeMessage();
        return nullptr;
    }
    carryProfile(picture.get(), out);
    return out;
}

} // namespace zeb
