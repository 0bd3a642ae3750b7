/*
 * Serves a file-backed picture to listings and renderers. Size, capture date and whether the bytes
 * are PNG are read from the file once, through the shared picture index, and kept in a
 * process-wide LRU cache keyed by identifier, so exifDate, pixelSize and outputExtension mostly
 * answer from memory. learnFacts fills that cache for a whole listing before the pictures are
 * asked one by one. Renditions are files named by pixel size in a per-picture folder; rendition
 * returns a cached one or queues renderNow on the render pool, which draws from the smallest
 * larger rendition already made, else from the file.
 */
#include "pictures/model/Image.h"

#include "core/files/FileAttributes.h"
#include "core/files/Hashing.h"
#include "core/Log.h"
#include "pictures/render/ImageRenderer.h"
#include "pictures/metadata/PictureFile.h"
#include "pictures/metadata/PictureMetadata.h"
#include "pictures/render/RenderPool.h"
#include "pictures/render/RenditionCache.h"

#include <glib.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string_view>

namespace fs = std::filesystem;

namespace zeb {
namespace {

constexpr std::size_t metadataCacheCapacity = 20'000;

bool startsWithPngSignature(const std::string& path) {
    // The PNG test looks only at the first eight bytes, the fixed PNG signature, never at the file
    // name's extension.
    static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    return PictureFile(path).head(signature.size()) == signature;
}

// The size a cached rendition's file name stands for; 0 when the name is no number.
std::int64_t sizeOfRenditionName(const fs::path& path) {
    auto stem = path.stem().string();
    std::int64_t size = 0;
    // The whole stem must parse: "1024.jpg" gives 1024, while "1024x.jpg" stops at the x and, like
    // an empty stem, gives 0.
    auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), size);
    return error == std::errc() && end == stem.data() + stem.size() ? size : 0;
}

// Only a regular file is copied; anything else fails without waiting.
bool copyFile(const std::string& source, const std::string& temporary) {
    PictureFile file(source);
    if (!file) {
        ZLOG_ERROR("Error copying file: {} is no regular file", source);
        return false;
    }
    // O_EXCL fails when the temporary name already exists and O_NOFOLLOW when it is a symbolic
    // link, so the copy only ever writes into a file it created itself.
    int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return false;
    }
    // The fsync comes before the caller links the copy into place, so the destination name points
    // at bytes already on disk.
    bool copied = file.copyTo(descriptor) && fsync(descriptor) == 0;
    close(descriptor);
    if (!copied) {
        unlink(temporary.c_str());
    }
    return copied;
}

} // namespace

std::string Image::name() const {
    auto path = url();
    if (!path) {
        return {};
    }
    // g_filename_display_basename turns the file name into displayable UTF-8 from the file
    // system's encoding; the string it returns must be freed with g_free.
    gchar* display = g_filename_display_basename(path->c_str());
    std::string result(display);
    g_free(display);
    return result;
}

std::string Image::mimeType() const {
    // Follows outputExtension with PNG kept, so a PNG file reports image/png even where a caller
    // renders it as JPEG without keepPng.
    return outputExtension(true) == "png" ? "image/png" : "image/jpeg";
}

std::optional<PictureProperties> Image::imageProperties() const {
    auto path = url();
    return path ? ImageRenderer::properties(*path) : std::nullopt;
}

std::optional<double> Image::exifDate() const {
    if (!url()) {
        return std::nullopt;
    }
    // A cached entry answers only when it holds a date; otherwise readHeader reads the file and
    // replaces the entry.
    if (auto known = metaDataCache().objectForKey(identifier()); known && known->date) {
        return known->date;
    }
    return readHeader().date;
}

PixelSize Image::pixelSize() const {
    if (auto known = metaDataCache().objectForKey(identifier()); known && known->size) {
        return *known->size;
    }
    // A picture whose header cannot be read reports a default PixelSize.
    return readHeader().size.value_or(PixelSize{});
}

Image::KnownFacts Image::readHeader() const {
    // A listing asks for both; one read of the header answers both and keeps both.
    auto path = url();
    if (!path) {
        return {};
    }
    // The index is asked about this one file and its key; the callback reads this picture's header
    // for the position it is given, here only 0.
    auto facts = PictureFactsIndex::shared().factsOf({{*path, fileKey()}}, [&](std::size_t) { return factsOfFile(*path); });
    // remember keeps whatever came back, nothing included, so the cache entry gets a date either
    // way.
    return remember(facts.front(), *path);
}

std::optional<PictureFactsIndex::Facts> Image::factsOfFile(const std::string& path) const {
    auto properties = imageProperties();
    if (!properties) {
        return std::nullopt;
    }
    PictureFactsIndex::Facts facts;
    // Orientations 5 to 8 turn the picture by a quarter, some also mirrored: 4000×3000 stored with
    // orientation 6 is shown as 3000×4000, so width and height swap.
    bool turned = properties->orientation >= 5 && properties->orientation <= 8;
    facts.size = turned ? PixelSize{properties->height, properties->width}
                        : PixelSize{properties->width, properties->height};
    if (properties->dateTimeOriginal) {
        // A date that secondsOfDate rejects, such as an unset camera clock, counts as no date, and
        // the file's own time is used below.
        facts.date = PictureMetadata::secondsOfDate(*properties->dateTimeOriginal);
    }
    if (!facts.date) {
        facts.date = FileAttributes::creationOrModificationTime(path);
    }
    // The PNG flag is read here as well, so outputExtension later finds it in the cache without
    // opening the file.
    facts.png = startsWithPngSignature(path);
    return facts;
}

Image::KnownFacts Image::remember(const std::optional<PictureFactsIndex::Facts>& facts,
                                  const std::string& path) const {
    KnownFacts known;
    if (facts) {
        known = KnownFacts{facts->size, facts->date, facts->png};
    }
    // Reached when the header had no usable date or no facts came back at all.
    if (!known.date) {
        known.date = FileAttributes::creationOrModificationTime(path);
    }
    // Replaces the whole entry of the identifier, including any PNG answer that outputExtension
    // stored before.
    metaDataCache().setObject(identifier(), known);
    return known;
}

void Image::learnFacts(const std::vector<std::shared_ptr<Image>>& pictures) {
    // unknown and files grow together, so the i-th facts returned belong to unknown[i] and
    // files[i].
    std::vector<std::shared_ptr<Image>> unknown;
    std::vector<PictureFactsIndex::File> files;
    for (const auto& picture : pictures) {
        auto path = picture->url();
        // The file is examined once: the identifier is made of the same state.
        if (auto known = path ? metaDataCache().objectForKey(picture->identifier()) : std::nullopt;
            path && !(known && known->size)) {
            unknown.push_back(picture);
            files.push_back({*path, picture->fileKey()});
        }
    }
    // One call covers the whole batch; the callback reads the header of files[i] with the picture
    // it came from.
    auto facts = PictureFactsIndex::shared().factsOf(
        files, [&](std::size_t i) { return unknown[i]->factsOfFile(files[i].path); });
    for (std::size_t i = 0; i < unknown.size(); ++i) {
        unknown[i]->remember(facts[i], files[i].path);
    }
}

std::int64_t Image::filesize() const {
    auto path = url();
    return path ? FileAttributes::sizeOfFile(*path) : 0;
}

std::optional<double> Image::lastModified() const {
    auto path = url();
    return path ? FileAttributes::modificationTime(*path) : std::nullopt;
}

std::optional<PictureFactsIndex::Key> Image::fileKey() const {
    auto path = url();
    return path ? PictureFactsIndex::keyOf(*path) : std::nullopt;
}

void Image::copyRetainableImage(const std::string& destination, std::function<void(bool)> completion) {
    auto source = url();
    if (!source) {
        completion(false);
        return;
    }
    // Copied under a hidden name and linked into place, so a half-written copy is never found
    // at the destination and an existing file is never replaced. The copy runs on the calling
    // thread: the retained store's callers are work queues that wait for it.
    auto temporary = fs::path(destination).parent_path().string() + "/." + newUUID();
    // link fails when the destination already exists, which is what keeps an existing file from
    // being replaced.
    bool copied = copyFile(*source, temporary) && link(temporary.c_str(), destination.c_str()) == 0;
    if (!copied) {
        ZLOG_ERROR("Error copying file: {} to {}", *source, destination);
    }
    // The hidden name is removed in every case: after a successful link the bytes live on under
    // the destination, after a failure nothing is left behind.
    unlink(temporary.c_str());
    completion(copied);
}

void Image::renderPreview(std::int64_t size, const std::string& destination, bool keepPng,
                          RenderCompletion completion) {
    renderScaledImage(size, destination, keepPng, std::move(completion));
}

void Image::renderScaledImage(std::int64_t size, const std::string& destination, bool keepPng,
                              RenderCompletion completion) {
    RenderPool::shared().render(
        destination, [self = shared_from_this(), size, destination, keepPng] {
            return self->renderNow(size, destination, keepPng);
        },
        std::move(completion));
}

PictureResult<std::string> Image::renderNow(std::int64_t size, const std::string& destination, bool keepPng) {
    // Renders from the smallest larger rendition already made, rather than the full file, where
    // one exists.
    auto source = bestSourceURL(size, keepPng, false);
    if (!source) {
        return source.error();
    }
    if (!*source) {
        return PictureError{GeneralError::pictureNotExists, "picture has no file"};
    }
    // The output format follows the destination's extension, which cacheURL derived from
    // outputExtension.
    bool asPng = fs::path(destination).extension() == ".png";
    if (auto failure = ImageRenderer::render(**source, destination, asPng, size)) {
        return *failure;
    }
    // Registered only after a successful render, so a failed one leaves no entry for rendition to
    // find.
    RenditionCache::shared().added(destination);
    return destination;
}

PictureResult<std::optional<std::string>> Image::bestSourceURL(std::int64_t size, bool keepPng, bool preview) {
    auto own = url();
    if (!own) {
        return std::optional<std::string>{};
    }
    // cacheURL also creates the rendition folder; only its parent is used here, to list the sizes
    // already rendered.
    auto location = cacheURL(size, preview, keepPng);
    if (!location) {
        return location.error();
    }
    // Only renditions of the output's type qualify, so a PNG is never made from JPEG bytes.
    auto extension = "." + outputExtension(keepPng);
    std::optional<fs::path> best;
    std::int64_t bestSize = 0;
    std::error_code error;
    // The iterator reports errors through error instead of throwing; the loop stops at the first
    // one.
    for (fs::directory_iterator it(fs::path(*location).parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const auto& path = it->path();
        auto n = sizeOfRenditionName(path);
        // Hidden names, names that are no number (0) and the unscaled size are left out, and the
        // size must be strictly larger: with 256.jpg, 1024.jpg and 2048.jpg present and size 800,
        // 1024.jpg wins, and an existing 800.jpg would not qualify.
        bool candidate = path.filename().string()[0] != '.' && path.extension() == extension && size < n &&
                         n < unscaledSize;
        if (candidate && (!best || n < bestSize)) {
            best = path;
            bestSize = n;
        }
    }
    if (error) {
        return PictureError{GeneralError::io, "cannot list renditions: " + error.message()};
    }
    if (best) {
        return std::optional<std::string>{best->string()};
    }
    if (preview) {
        // Without a larger preview the high-quality folder is tried; that call, with preview
        // false, ends at the picture's own file.
        return bestSourceURL(size, keepPng, false);
    }
    return own;
}

PictureResult<std::string> Image::cacheURL(std::int64_t size, bool preview, bool keepPng) {
    auto base = RenditionCache::shared().baseDirectory();
    if (!base) {
        return PictureError{GeneralError::io, "Error creating image base URL"};
    }
    // Layout: base/hash of renditionKey/previews or highquality/size.jpg or .png, e.g. a 1024
    // high-quality JPEG ends in highquality/1024.jpg.
    auto directory = *base + "/" + hashedKey(renditionKey()) + (preview ? "/previews" : "/highquality");
    std::error_code error;
    // create_directories succeeds when the folder already exists, so running it on every call is
    // harmless.
    fs::create_directories(directory, error);
    if (error) {
        return PictureError{GeneralError::io, "cannot create " + directory + ": " + error.message()};
    }
    return directory + "/" + std::to_string(size) + "." + outputExtension(keepPng);
}

std::string Image::outputExtension(bool keepPng) const {
    auto path = url();
    // Without keepPng every rendition is JPEG and the file is never examined.
    if (!keepPng || !path) {
        return "jpg";
    }
    // Remembered, so that answering with a cached rendition does not open the picture's file.
    auto id = identifier();
    auto known = metaDataCache().objectForKey(id).value_or(KnownFacts{});
    // Only an unknown PNG flag is looked up, from the index's entry first, else from the file's
    // first bytes; the answer is added to the cached entry, keeping its size and date.
    if (!known.png) {
        auto indexed = PictureFactsIndex::shared().find(*path);
        known.png = indexed ? indexed->png : startsWithPngSignature(*path);
        metaDataCache().setObject(id, known);
    }
    return *known.png ? "png" : "jpg";
}

void Image::rendition(std::int64_t size, bool preview, bool keepPng, RenderCompletion completion) {
    auto destination = cacheURL(size, preview, keepPng);
    if (!destination) {
        completion(destination.error());
        return;
    }
    // A cache hit calls the completion at once on this thread; otherwise it runs when the render
    // pool finishes the job.
    if (RenditionCache::shared().lookup(*destination)) {
        completion(*destination);
        return;
    }
    if (preview) {
        renderPreview(size, *destination, keepPng, std::move(completion));
    } else {
        renderScaledImage(size, *destination, keepPng, std::move(completion));
    }
}

PictureResult<std::int64_t> Image::renditionSize(std::optional<double> requested) {
    if (!requested) {
        return unscaledSize;
    }
    // 2^63 itself is already out of range, so compare against it exclusively.
    if (!std::isfinite(*requested) || *requested < 1 || *requested >= 9223372036854775808.0) {
        return PictureError{GeneralError::inputInvalid, "rendition size out of range"};
    }
    return static_cast<std::int64_t>(*requested);
}

Image::MetadataCache& Image::metaDataCache() {
    // Created on first use with thread-safe static initialisation and never deleted, so it stays
    // usable during static destruction at exit.
    static auto* cache = new MetadataCache(metadataCacheCapacity);
    return *cache;
}

} // namespace zeb
