#pragma once

#include <optional>
#include <string>
#include <vector>

typedef struct _VipsImage VipsImage;

namespace zeb {

// libvips for the whole program: started once, with every loader blocked except those of the
// picture types we read, so untrusted files never reach document or scientific loaders.
class VipsRuntime {
public:
    // Idempotent; safe from any thread.
    static void start();
    // The loader libvips would use for the file ("jpegload", "pngload", ...) when it is one of
    // the allowed picture loaders; none for anything else.
    static std::optional<std::string> allowedLoader(const std::string& path);
    // The file opened by its allowed loader, for reading in order (`sequential`) or at
    // random; none when no allowed loader reads it. The caller owns the image.
    static VipsImage* load(const std::string& path, bool sequential);
    // The same with a loader `allowedLoader` gave for the file; on failure, libvips' message
    // goes to `message` when given.
    static VipsImage* load(const std::string& loader, const std::string& path, bool sequential,
                           std::string* message = nullptr);
    // libvips' message of the last failure, which is then forgotten.
    static std::string takeMessage();
    // MIME types of the picture types that can be read here.
    static std::vector<std::string> readableTypeIdentifiers();
};

} // namespace zeb
