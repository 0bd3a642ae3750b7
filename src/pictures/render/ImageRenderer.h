#pragma once

#include "pictures/model/PictureEdit.h"
#include "pictures/model/PictureError.h"
#include "pictures/model/PictureProperties.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace zeb {

// Decoding, scaling and writing of renditions with libvips. Stateless; safe from any thread.
class ImageRenderer {
public:
    enum class Error {
        couldNotCreateSource,
        couldNotCreateDestination,
        couldNotCreateResizedImage,
        errorReadingMetadata,
        failedWriting,
    };
    // The size that asks for the picture at its own size.
    static constexpr std::int64_t unscaledSize = std::numeric_limits<std::int64_t>::max();

    // The decoder of an allowed picture file: a libvips loader's name ("jpegload", ...) or
    // "libraw" for camera raw files; none for anything else.
    static std::optional<std::string> decoderOf(const std::string& path);
    // The header of an allowed picture file, with the capture date of its metadata; none for
    // anything else.
    static std::optional<PictureProperties> properties(const std::string& path);
    // Writes the upright picture, its longer side at most `size` (never enlarged), to
    // `destination` as PNG when `asPng`, else as JPEG of quality 95, with orientation 1.
    // The file appears complete or not at all.
    static std::optional<PictureError> render(const std::string& source, const std::string& destination,
                                              bool asPng, std::int64_t size);
    // As `render`, but crops the stored pixels and turns them as `edit` says, in place of the
    // file's own orientation.
    static std::optional<PictureError> renderEdited(const std::string& source, const std::string& destination,
                                                    bool asPng, std::int64_t size, const PictureEdit& edit);
    static PictureError error(Error error, const std::string& detail = "");
    static const char* caseName(Error error);
};

} // namespace zeb
