#include "text/RenderTextResponse.h"

#include "bridge/ValueEncoding.h"

#include <glib.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace zeb {
namespace {

constexpr std::size_t checksumChunkSize = 16384;

// Width and height from the PNG header, without decoding the pixels.
std::pair<std::uint32_t, std::uint32_t> pixelSizeOfFile(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return {0, 0};
    }
    std::pair<std::uint32_t, std::uint32_t> size{image.width, image.height};
    png_image_free(&image);
    return size;
}

std::int64_t sizeOfFile(const std::string& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (error) {
        std::printf("FileAttribute error: %s\n", error.message().c_str());
        return 0;
    }
    return static_cast<std::int64_t>(size);
}

} // namespace

RenderTextResponse RenderTextResponse::forFile(const std::string& path, bool isClipped) {
    auto [width, height] = pixelSizeOfFile(path);
    return {LocalURL::forFile(path), isClipped, checksumOfFile(path), width, height,
            sizeOfFile(path)};
}

std::string RenderTextResponse::checksumOfFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    GChecksum* md5 = g_checksum_new(G_CHECKSUM_MD5);
    std::vector<char> chunk(checksumChunkSize);
    while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
           file.gcount() > 0) {
        g_checksum_update(md5, reinterpret_cast<const guchar*>(chunk.data()),
                          static_cast<gssize>(file.gcount()));
    }
    std::uint8_t digest[16];
    gsize length = sizeof digest;
    g_checksum_get_digest(md5, digest, &length);
    g_checksum_free(md5);
    gchar* encoded = g_base64_encode(digest, length);
    std::string result(encoded);
    g_free(encoded);
    return result;
}

std::string encodeValue(const RenderTextResponse& response) {
    nlohmann::ordered_json json;
    json["url"] = nlohmann::ordered_json::parse(encodeValue(response.url));
    json["isClipped"] = response.isClipped;
    json["checksum"] = response.checksum;
    json["width"] = response.width;
    json["height"] = response.height;
    json["sizeInBytes"] = response.sizeInBytes;
    return json.dump();
}

} // namespace zeb
