#pragma once

#include "core/LruCache.h"
#include "pictures/model/PictureError.h"
#include "pictures/metadata/PictureFactsIndex.h"
#include "pictures/model/PictureProperties.h"
#include "pictures/model/PixelSize.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// A picture of some source. The base class serves pictures that are plain files at `url`:
// metadata from the file's header, renditions through the shared render pool into the
// rendition cache. Pictures are equal when their identifiers are.
class Image : public std::enable_shared_from_this<Image> {
public:
    using RenderCompletion = std::function<void(const PictureResult<std::string>&)>;
    // What is known of a picture without reading its file again.
    struct KnownFacts {
        std::optional<PixelSize> size;
        std::optional<double> date;
        std::optional<bool> png;
    };
    using MetadataCache = LruCache<std::string, KnownFacts>;

    static constexpr std::int64_t unscaledSize = std::numeric_limits<std::int64_t>::max();

    virtual ~Image() = default;

    // The type of what the page receives for the picture: "image/png" for a PNG picture,
    // whose renditions stay PNG where the page asks to keep PNG, else "image/jpeg".
    std::string mimeType() const;

    virtual std::string identifier() const { return {}; }
    virtual std::optional<std::string> url() const { return std::nullopt; }
    virtual std::string name() const;
    virtual std::optional<PictureProperties> imageProperties() const;
    // Capture date in seconds since 1970: the EXIF date, else the file's creation time where
    // the file system records it, else its modification time. Stable between requests.
    virtual std::optional<double> exifDate() const;
    // Width and height as shown, that is after the EXIF orientation.
    virtual PixelSize pixelSize() const;
    virtual std::int64_t filesize() const;
    virtual std::optional<double> lastModified() const;
    // The state of the picture's file that its facts in the picture index belong to.
    virtual std::optional<PictureFactsIndex::Key> fileKey() const;

    // Whether the file at `url`, copied as it is, shows the picture as the page sees it; not so
    // for a photo manager's edits kept beside the file, or a camera raw file.
    virtual bool fileShowsPicture() const { return true; }
    // Copies the bytes to `destination`, which must not exist; the completion tells success.
    // A failed copy leaves nothing at `destination`.
    virtual void copyRetainableImage(const std::string& destination, std::function<void(bool)> completion);
    virtual void renderPreview(std::int64_t size, const std::string& destination, bool keepPng,
                               RenderCompletion completion);
    virtual void renderScaledImage(std::int64_t size, const std::string& destination, bool keepPng,
                                   RenderCompletion completion);
    // The smallest cached rendition of the output's own type larger than `size`, else the
    // picture's file; none without a file.
    virtual PictureResult<std::optional<std::string>> bestSourceURL(std::int64_t size, bool keepPng, bool preview);
    virtual PictureResult<std::string> cacheURL(std::int64_t size, bool preview, bool keepPng);
    // Names the folder of the picture's renditions: the identifier, or more where a picture
    // can change without its identifier changing.
    virtual std::string renditionKey() const { return identifier(); }
    // "png" only for a picture whose bytes are PNG and when PNG is to be kept.
    virtual std::string outputExtension(bool keepPng) const;

    // A cached rendition when there is one, else a new one; the completion may run at once.
    void rendition(std::int64_t size, bool preview, bool keepPng, RenderCompletion completion);

    // The requested size as a rendition size: none means unscaled; 0 or less, not finite or
    // beyond the 64-bit range is `inputInvalid`.
    static PictureResult<std::int64_t> renditionSize(std::optional<double> requested);
    // Learns what listings show of many pictures at once, through the picture index and with
    // the headers it lacks read on every core, so that asking each picture reads nothing.
    static void learnFacts(const std::vector<std::shared_ptr<Image>>& pictures);
    // The process-wide metadata cache, keyed by identifier: one entry per picture, so that a
    // listing of thousands touches it a few times per picture.
    static MetadataCache& metaDataCache();

    bool operator==(const Image& other) const { return identifier() == other.identifier(); }

private:
    // Reads the header and keeps the size and the capture date in the metadata cache.
    KnownFacts readHeader() const;
    // What the picture's header says; none when no allowed decoder reads it.
    std::optional<PictureFactsIndex::Facts> factsOfFile(const std::string& path) const;
    // Keeps the facts in the metadata cache; a picture without facts is dated by its file's time.
    KnownFacts remember(const std::optional<PictureFactsIndex::Facts>& facts, const std::string& path) const;
    PictureResult<std::string> renderNow(std::int64_t size, const std::string& destination, bool keepPng);
};

} // namespace zeb
