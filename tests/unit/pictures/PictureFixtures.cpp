/*
 * Writes small test pictures with libvips and libheif, and reads pictures back for checks. Each
 * vips writer starts the runtime, builds a picture that is white on its left half and black on its
 * right, sets metadata (orientation, capture date, ICC profile or alpha), saves it, and then
 * releases it. check turns a non-zero vips status into a runtime_error that carries the vips error
 * text. decode, pixel and alphaAt open a file and read back its size, metadata or single pixel
 * values. writeDng runs the external hdrmerge tool, and writeHeifWithThumbnail encodes an HEVC
 * picture with an attached thumbnail.
 */
#include "PictureFixtures.h"

#include "pictures/render/VipsRuntime.h"

#include <glib.h>
#include <libheif/heif.h>
#include <vips/vips.h>

#include <cstring>
#include <filesystem>

#include <stdexcept>
#include <vector>

namespace zeb::test {
namespace {

// White left half, black right half.
VipsImage* halves(int width, int height, int bands) {
    VipsImage *black = nullptr, *xy = nullptr, *x = nullptr, *left = nullptr, *white = nullptr;
    VipsImage *filled = nullptr, *cast = nullptr, *interpreted = nullptr;
    vips_black(&black, width, height, "bands", bands, nullptr);
    // xyz gives two bands holding each pixel's x and y; band 0 is x.
    vips_xyz(&xy, width, height, nullptr);
    vips_extract_band(xy, &x, 0, nullptr);
    // left is non-zero where x < width/2. For width 8, columns 0 to 3 become white.
    vips_less_const1(x, &left, width / 2.0, nullptr);
    // 0 times black plus 255 gives an all-255 image with the same band count.
    vips_linear1(black, &white, 0.0, 255.0, nullptr);
    vips_ifthenelse(left, white, black, &filled, nullptr);
    // The arithmetic produces non-byte values, so the result is cast to 8-bit before saving.
    vips_cast_uchar(filled, &cast, nullptr);
    vips_copy(cast, &interpreted, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    // Drops this function's reference to every intermediate; only the returned image is the
    // caller's to release.
    for (auto* image : {black, xy, x, left, white, filled, cast}) {
        g_object_unref(image);
    }
    return interpreted;
}

void check(int status) {
    if (status != 0) {
        // The message is copied before the buffer is cleared, so the exception keeps the text.
        std::string message = vips_error_buffer();
        vips_error_clear();
        throw std::runtime_error(message);
    }
}

} // namespace

void PictureFixtures::writeJpeg(const std::string& path, int width, int height, int orientation,
                                const std::string& dateTimeOriginal) {
    VipsRuntime::start();
    VipsImage* image = halves(width, height, 3);
    // Only the metadata field is set, and the pixels stay unrotated, so readers must apply the
    // orientation themselves.
    vips_image_set_int(image, VIPS_META_ORIENTATION, orientation);
    if (!dateTimeOriginal.empty()) {
        vips_image_set_string(image, "exif-ifd2-DateTimeOriginal", dateTimeOriginal.c_str());
    }
    int status = vips_jpegsave(image, path.c_str(), "Q", 95, nullptr);
    g_object_unref(image);
    // Checked after the unref, so the image is released even when saving fails.
    check(status);
}

void PictureFixtures::writePng(const std::string& path, int width, int height, bool alpha) {
    VipsRuntime::start();
    // All bands are 255 on the left and 0 on the right.
    VipsImage* image = halves(width, height, alpha ? 4 : 3);
    if (alpha) {
        // Opaque where white, clear where black: the alpha band equals the colour.
        VipsImage* colour = nullptr;
        VipsImage* alphaBand = nullptr;
        VipsImage* joined = nullptr;
        vips_extract_band(image, &colour, 0, "n", 3, nullptr);
        // The alpha is band 0 of the colour, so it is 255 (opaque) where white and 0 (clear) where
        // black.
        vips_extract_band(image, &alphaBand, 0, nullptr);
        vips_bandjoin2(colour, alphaBand, &joined, nullptr);
        g_object_unref(colour);
        g_object_unref(alphaBand);
        g_object_unref(image);
        image = joined;
    }
    int status = vips_pngsave(image, path.c_str(), nullptr);
    g_object_unref(image);
    check(status);
}

void PictureFixtures::writeJpegWithProfile(const std::string& path, int width, int height,
                                           const std::string& profilePath) {
    VipsRuntime::start();
    gchar* bytes = nullptr;
    gsize length = 0;
    // A profile that cannot be read throws before any vips image is made.
    if (!g_file_get_contents(profilePath.c_str(), &bytes, &length, nullptr)) {
        throw std::runtime_error("cannot read " + profilePath);
    }
    VipsImage* image = halves(width, height, 3);
    // The blob is copied, so freeing the bytes just after is allowed.
    vips_image_set_blob_copy(image, VIPS_META_ICC_NAME, bytes, length);
    g_free(bytes);
    int status = vips_jpegsave(image, path.c_str(), "Q", 95, nullptr);
    g_object_unref(image);
    check(status);
}

std::optional<PictureFixtures::Decoded> PictureFixtures::decode(const std::string& path) {
    VipsRuntime::start();
    VipsImage* image = vips_image_new_from_file(path.c_str(), nullptr);
    if (!image) {
        // The error is cleared, so a file that cannot be opened leaves nothing for a later check
        // to report.
        vips_error_clear();
        return std::nullopt;
    }
    Decoded decoded;
    decoded.width = vips_image_get_width(image);
    decoded.height = vips_image_get_height(image);
    decoded.bands = vips_image_get_bands(image);
    const char* loader = nullptr;
    if (vips_image_get_string(image, VIPS_META_LOADER, &loader) == 0 && loader) {
        decoded.loader = loader;
    }
    decoded.orientation = vips_image_get_orientation(image);
    const char* software = nullptr;
    // The type is checked first, so a picture without this field is skipped rather than asked for
    // it.
    if (vips_image_get_typeof(image, "exif-ifd0-Software") &&
        vips_image_get_string(image, "exif-ifd0-Software", &software) == 0 && software) {
        decoded.software = software;
    }
    const void* profile = nullptr;
    size_t profileLength = 0;
    if (vips_image_get_typeof(image, VIPS_META_ICC_NAME) &&
        vips_image_get_blob(image, VIPS_META_ICC_NAME, &profile, &profileLength) == 0) {
        // The profile is copied into the string before the image that owns the blob is released.
        decoded.profile.assign(static_cast<const char*>(profile), profileLength);
    }
    g_object_unref(image);
    return decoded;
}

double PictureFixtures::pixel(const std::string& path, int x, int y) {
    VipsImage* image = vips_image_new_from_file(path.c_str(), nullptr);
    double* values = nullptr;
    int count = 0;
    // A file that cannot be opened becomes status -1, so check throws with the vips message.
    check(image ? vips_getpoint(image, &values, &count, x, y, nullptr) : -1);
    double value = values[0];
    g_free(values);
    g_object_unref(image);
    return value;
}

double PictureFixtures::alphaAt(const std::string& path, int x, int y) {
    VipsImage* image = vips_image_new_from_file(path.c_str(), nullptr);
    double* values = nullptr;
    int count = 0;
    check(image ? vips_getpoint(image, &values, &count, x, y, nullptr) : -1);
    // The last band, which is alpha in the four-band PNGs that writePng makes.
    double value = values[count - 1];
    g_free(values);
    g_object_unref(image);
    return value;
}

std::string PictureFixtures::writeDng(const std::string& folder, const std::string& cameraRaw) {
    // The same raw file is copied under two names to serve as the two frames to merge.
    for (const char* name : {"a.rw2", "b.rw2"}) {
        std::filesystem::copy_file(cameraRaw, folder + "/" + name);
    }
    auto output = folder + "/merged.dng";
    // The paths are single-quoted, because the command line is split with shell rules and paths
    // may hold spaces.
    auto command = "env QT_QPA_PLATFORM=offscreen hdrmerge -p half -o '" + output + "' '" + folder + "/a.rw2' '" +
                   folder + "/b.rw2'";
    gint status = -1;
    bool ran = g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr);
    // Returns an empty string when the tool could not start or exited with an error, so callers
    // test for empty.
    if (!ran || !g_spawn_check_wait_status(status, nullptr)) {
        return {};
    }
    return output;
}

namespace {

heif_image* greyHeifImage(int width, int height, int grey) {
    heif_image* image = nullptr;
    if (heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code !=
            heif_error_Ok ||
        heif_image_add_plane(image, heif_channel_interleaved, width, height, 8).code != heif_error_Ok) {
        throw std::runtime_error("cannot make a HEIF image");
    }
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y) {
        // Each row sets width×3 bytes from its own start, because the stride can be longer than a
        // row.
        std::memset(plane + static_cast<std::ptrdiff_t>(y) * stride, grey, static_cast<std::size_t>(width) * 3);
    }
    return image;
}

void check(heif_error error) {
    if (error.code != heif_error_Ok) {
        throw std::runtime_error(std::string("libheif: ") + error.message);
    }
}

} // namespace

void PictureFixtures::writeHeifWithThumbnail(const std::string& path, int width, int height, int pictureGrey,
                                             int thumbnailWidth, int thumbnailGrey) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    // Throws when no HEVC encoder is available.
    check(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder));
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* picture = greyHeifImage(width, height, pictureGrey);
    // libheif scales the thumbnail's image down to its bounding box, as it does for cameras.
    heif_image* thumbnail = greyHeifImage(width, height, thumbnailGrey);
    heif_image_handle* pictureHandle = nullptr;
    heif_image_handle* thumbnailHandle = nullptr;
    check(heif_context_encode_image(context, picture, encoder, nullptr, &pictureHandle));
    check(heif_context_encode_thumbnail(context, thumbnail, pictureHandle, encoder, nullptr, thumbnailWidth,
                                        &thumbnailHandle));
    check(heif_context_write_to_file(context, path.c_str()));
    // Released only when the encoder produced a thumbnail handle.
    if (thumbnailHandle) {
        heif_image_handle_release(thumbnailHandle);
    }
    heif_image_handle_release(pictureHandle);
    heif_image_release(thumbnail);
    heif_image_release(picture);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

} // namespace zeb::test
