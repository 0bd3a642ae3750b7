/*
 * Wraps one Shotwell photo row as an Image. The constructor picks the file whose bytes are served,
 * and the other methods derive the name, dates, pixel size and identifiers from the row. Whether
 * that file already looks as Shotwell shows it decides between copying the file as it is and
 * rendering it with the edit applied. A file looks right when it has no crop, its orientation
 * matches, and it is not an undeveloped RAW original. Renders run on the shared render pool
 * through a shared pointer to the image, and each finished rendition is registered with the
 * rendition cache.
 */
#include "photolibraries/shotwell/ShotwellImage.h"

#include "core/files/FileAttributes.h"
#include "core/files/Hashing.h"
#include "core/Log.h"
#include "pictures/folders/FileSystemIdentifier.h"
#include "photolibraries/RenderedCopy.h"
#include "pictures/render/ImageRenderer.h"
#include "pictures/render/RenderPool.h"
#include "pictures/render/RenditionCache.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace fs = std::filesystem;

namespace zeb {
namespace {

// True only for a non-empty path that this process may read at the moment of the call.
bool readable(const std::optional<std::string>& path) {
    return path && !path->empty() && access(path->c_str(), R_OK) == 0;
}

} // namespace

// Prefers the edited copy, then the development of a RAW, and keeps the original as the last
// resort even when it is unreadable, so bytesPath_ always holds a path after construction.
ShotwellImage::ShotwellImage(ShotwellPhoto photo) : photo_(std::move(photo)) {
    if (readable(photo_.editedPath)) {
        bytesPath_ = photo_.editedPath;
    } else if (readable(photo_.developedPath)) {
        bytesPath_ = photo_.developedPath;
    } else {
        bytesPath_ = photo_.originalPath;
    }
}

std::string ShotwellImage::identifierOf(const ShotwellPhoto& photo) {
    return std::string(photoLibrarySourcePrefix) + "+" +
           PictureIdentifier::timeToken(static_cast<double>(photo.exposureTime)) + "+" + std::to_string(photo.id);
}

// Expects prefix + "+" + token + "+" + digits. The id is everything after the first "+" that
// follows the prefix's own "+", and it must parse completely. For example, prefix + "+T+42" gives
// 42, while prefix + "+T+42a" and prefix + "+T" give none.
std::optional<std::int64_t> ShotwellImage::photoIdOf(std::string_view identifier) {
    auto prefix = std::string(photoLibrarySourcePrefix) + "+";
    if (identifier.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    auto rest = identifier.substr(prefix.size());
    auto plus = rest.find('+');
    if (plus == std::string_view::npos) {
        return std::nullopt;
    }
    auto digits = rest.substr(plus + 1);
    std::int64_t id = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return id;
}

std::string ShotwellImage::identifier() const {
    return identifierOf(photo_);
}

std::optional<std::string> ShotwellImage::url() const {
    return bytesPath_;
}

// Without a title, falls back to the original's base name in GLib's display form, which GLib
// allocates and this method frees after copying it.
std::string ShotwellImage::name() const {
    if (!photo_.title.empty()) {
        return photo_.title;
    }
    gchar* display = g_filename_display_basename(photo_.originalPath.c_str());
    std::string result(display);
    g_free(display);
    return result;
}

// An exposure time of zero or less counts as unknown.
std::optional<double> ShotwellImage::exifDate() const {
    return photo_.exposureTime > 0 ? std::optional<double>(static_cast<double>(photo_.exposureTime)) : std::nullopt;
}

// The crop is clamped to the stored size, and orientations 5 to 8 swap width and height. For
// example, 4000×3000 cropped to 1000×800 with orientation 6 gives 800×1000.
PixelSize ShotwellImage::pixelSize() const {
    PixelSize size{photo_.width, photo_.height};
    if (photo_.edit.crop) {
        size = {std::min(photo_.edit.crop->width, size.width), std::min(photo_.edit.crop->height, size.height)};
    }
    bool turned = photo_.edit.orientation >= 5 && photo_.edit.orientation <= 8;
    return turned ? PixelSize{size.height, size.width} : size;
}

std::int64_t ShotwellImage::filesize() const {
    return bytesPath_ ? FileAttributes::sizeOfFile(*bytesPath_) : 0;
}

// The newest of the file, reimport and edit times. When all three are zero or less, there is no
// date.
std::optional<double> ShotwellImage::lastModified() const {
    auto latest = std::max({photo_.fileTime, photo_.reimportTime, photo_.editedTime});
    return latest > 0 ? std::optional<double>(static_cast<double>(latest)) : std::nullopt;
}

bool ShotwellImage::editChangesFile() const {
    if (photo_.edit.crop) {
        return true;
    }
    // Without a crop, the file already looks right only when its own orientation equals
    // Shotwell's. File properties that cannot be read count as a change.
    auto properties = imageProperties();
    return !properties || properties->orientation != photo_.edit.orientation;
}

bool ShotwellImage::fileShowsPicture() const {
    // A raw original without a development shows only once developed.
    bool rawBytes = photo_.rawOriginal && bytesPath_ == photo_.originalPath;
    return !rawBytes && !editChangesFile();
}

// Copies the file as it is when nothing needs applying. Otherwise it writes a full-size rendering
// with the crop and turn, as PNG when outputExtension(true) is "png", and completes synchronously.
void ShotwellImage::copyRetainableImage(const std::string& destination, std::function<void(bool)> completion) {
    if (fileShowsPicture()) {
        Image::copyRetainableImage(destination, std::move(completion));
        return;
    }
    // The retained copy is the photo as Shotwell shows it, full size.
    completion(bytesPath_ && RenderedCopy::write(*bytesPath_, destination, outputExtension(true) == "png", photo_.edit));
}

void ShotwellImage::renderScaledImage(std::int64_t size, const std::string& destination, bool keepPng,
                                      RenderCompletion completion) {
    // The pool job holds its own reference, so the image stays alive until the render has run; the
    // destination is handed to the pool along with the job.
    auto self = std::static_pointer_cast<ShotwellImage>(shared_from_this());
    RenderPool::shared().render(
        destination, [self, size, destination, keepPng] { return self->renderNow(size, destination, keepPng); },
        std::move(completion));
}

PictureResult<std::string> ShotwellImage::renderNow(std::int64_t size, const std::string& destination, bool keepPng) {
    // bestSourceURL can fail with an error or succeed with no file, and either ends the render.
    // The outer optional carries the error, the inner one the file.
    auto source = bestSourceURL(size, keepPng, false);
    if (!source) {
        return source.error();
    }
    if (!*source) {
        return PictureError{GeneralError::pictureNotExists, "photo has no file"};
    }
    // The output format follows the destination's extension, not keepPng.
    bool asPng = fs::path(destination).extension() == ".png";
    // A larger cached rendition already shows the edit; only the photo's own file needs it.
    auto failure = **source == bytesPath_ ? ImageRenderer::renderEdited(**source, destination, asPng, size, photo_.edit)
                                          : ImageRenderer::render(**source, destination, asPng, size);
    if (failure) {
        return *failure;
    }
    // The rendition is registered only after a successful write.
    RenditionCache::shared().added(destination);
    return destination;
}

// Built from the newest time, the row id, the edit's key and the chosen file. A new crop, a new
// turn or a newly chosen file therefore gives a new key.
std::string ShotwellImage::renditionKey() const {
    return std::string(photoLibrarySourcePrefix) + "+" + PictureIdentifier::timeToken(lastModified().value_or(0)) +
           "+" + std::to_string(photo_.id) + "+" + photo_.edit.key() + "+" + bytesPath_.value_or("");
}

} // namespace zeb
