/*
 * Renders a scaled-down HEIF picture from the thumbnail embedded in the file, sparing a decode of
 * the full picture. embeddedThumbnail opens the file with libheif, picks the largest thumbnail
 * shaped like the primary picture and reads the primary's ICC profile. fromThumbnail uses that
 * size to decide whether the thumbnail suffices, then has libvips load and scale it, attaching the
 * profile when libvips left none. The file is opened twice, by libheif to inspect it and by
 * libvips to decode it.
 */
#include "pictures/render/HeifPicture.h"

#include "pictures/model/PixelSize.h"
#include "pictures/render/VipsImageRef.h"
#include "pictures/render/VipsRuntime.h"

#include <libheif/heif.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeb {
namespace {

// Frees the context on every return of embeddedThumbnail, including the early failures.
struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;

// What the file holds beside its primary picture: the size of its largest thumbnail that has
// the picture's shape, and the picture's ICC profile (thumbnails carry none of their own).
struct EmbeddedThumbnail {
    PixelSize size;
    std::string profile;
};

// The picture's ICC profile as the file stores it; empty without one (or with colour given as
// numbers only, which libvips does not attach either).
std::string profileOf(heif_image_handle* picture) {
    auto type = heif_image_handle_get_color_profile_type(picture);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) {
        return {};
    }
    // Sized from the stored profile length; a zero length leaves the string empty, which the next
    // check returns as no profile.
    std::string profile(heif_image_handle_get_raw_color_profile_size(picture), '\0');
    if (profile.empty() || heif_image_handle_get_raw_color_profile(picture, profile.data()).code != heif_error_Ok) {
        return {};
    }
    return profile;
}

std::optional<EmbeddedThumbnail> embeddedThumbnail(const std::string& path) {
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    heif_image_handle* primary = nullptr;
    if (!context || heif_context_read_from_file(context.get(), path.c_str(), nullptr).code != heif_error_Ok ||
        heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) {
        return std::nullopt;
    }
    Handle picture(primary);
    auto width = heif_image_handle_get_width(picture.get());
    auto height = heif_image_handle_get_height(picture.get());
    int count = heif_image_handle_get_number_of_thumbnails(picture.get());
    // A negative count becomes zero, so the size never wraps to a huge unsigned value.
    std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(count, 0)));
    // The count is replaced by the number of IDs actually written, so the loop reads only filled
    // entries.
    count = heif_image_handle_get_list_of_thumbnail_IDs(picture.get(), ids.data(), count);
    std::optional<EmbeddedThumbnail> largest;
    for (int i = 0; i < count; ++i) {
        heif_image_handle* found = nullptr;
        if (heif_image_handle_get_thumbnail(picture.get(), ids[i], &found).code != heif_error_Ok) {
            continue;
        }
        Handle thumbnail(found);
        PixelSize size{heif_image_handle_get_width(thumbnail.get()), heif_image_handle_get_height(thumbnail.get())};
        // A thumbnail of another shape (bars, a crop) does not show the picture as it is.
        bool sameShape = size.width > 0 && size.height > 0 && height > 0 &&
                         std::abs(double(size.width) / size.height - double(width) / height) < 0.01 * width / height;
        // The ratios must agree within 1 percent of the primary's: for 4032x3024 (1.333, tolerance
        // 0.0133) a 320x240 thumbnail passes and 320x180 (1.778) fails. Only a strictly larger
        // area replaces the choice, so ties keep the first.
        if (sameShape && (!largest || size.width * size.height > largest->size.width * largest->size.height)) {
            largest = EmbeddedThumbnail{size, {}};
        }
    }
    if (largest) {
        // The profile is read only when a usable thumbnail was found.
        largest->profile = profileOf(picture.get());
    }
    return largest;
}

} // namespace

VipsImage* HeifPicture::fromThumbnail(const std::string& path, int longest, std::string& message) {
    auto embedded = embeddedThumbnail(path);
    // With a 512x384 thumbnail and longest 1024, 512 is below 1024, so this returns none with
    // `message` untouched and the caller decodes the whole picture.
    if (!embedded || std::max(embedded->size.width, embedded->size.height) < longest) {
        return nullptr;
    }
    VipsSource* source = vips_source_new_from_file(path.c_str());
    VipsImage* loaded = nullptr;
    if (!source || vips_heifload_source(source, &loaded, "thumbnail", TRUE, "access", VIPS_ACCESS_SEQUENTIAL,
                                        nullptr) != 0) {
        if (source) {
            g_object_unref(source);
        }
        message = VipsRuntime::takeMessage();
        return nullptr;
    }
    g_object_unref(source);
    VipsImageRef thumbnail(loaded);
    VipsImage* out = nullptr;
    // Both bounds are `longest`, so the longer side fits, and VIPS_SIZE_DOWN never enlarges.
    if (vips_thumbnail_image(thumbnail.get(), &out, longest, "height", longest, "size", VIPS_SIZE_DOWN, nullptr) != 0) {
        message = VipsRuntime::takeMessage();
        return nullptr;
    }
    // The profile is added only when libvips attached none; the blob is copied, so the output does
    // not depend on `embedded` outliving it.
    if (!embedded->profile.empty() && vips_image_get_typeof(out, VIPS_META_ICC_NAME) == 0) {
        vips_image_set_blob_copy(out, VIPS_META_ICC_NAME, embedded->profile.data(), embedded->profile.size());
    }
    return out;
}

} // namespace zeb
