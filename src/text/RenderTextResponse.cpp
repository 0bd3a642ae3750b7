/*
 * Builds the reply for a rendered PNG from the file alone: its pixel size read from the header,
 * its checksum and its byte size. It then encodes the reply as JSON for the page.
 */
#include "text/RenderTextResponse.h"

#include "bridge/ValueEncoding.h"
#include "core/files/FileAttributes.h"
#include "core/files/Hashing.h"

#include <png.h>


namespace zeb {
namespace {

// Width and height from the PNG header, without decoding the pixels.
std::pair<std::uint32_t, std::uint32_t> pixelSizeOfFile(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // An unreadable or non-PNG file gives a size of 0×0 instead of an error.
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return {0, 0};
    }
    std::pair<std::uint32_t, std::uint32_t> size{image.width, image.height};
    png_image_free(&image);
    return size;
}

} // namespace

RenderTextResponse RenderTextResponse::forFile(const std::string& path, bool isClipped) {
    auto [width, height] = pixelSizeOfFile(path);
    return {LocalURL::forFile(path), isClipped, checksumOfFile(path), width, height,
            FileAttributes::sizeOfFile(path)};
}

std::string RenderTextResponse::checksumOfFile(const std::string& path) {
    return zeb::checksumOfFile(path);
}

std::string encodeValue(const RenderTextResponse& response) {
    nlohmann::ordered_json json;
    // The URL's own encoding is parsed back into JSON so it nests as a value rather than as a
    // quoted string.
    json["url"] = nlohmann::ordered_json::parse(encodeValue(response.url));
    json["isClipped"] = response.isClipped;
    json["checksum"] = response.checksum;
    json["width"] = response.width;
    json["height"] = response.height;
    json["sizeInBytes"] = response.sizeInBytes;
    return json.dump();
}

} // namespace zeb
