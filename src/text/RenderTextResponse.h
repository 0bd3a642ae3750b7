#pragma once

#include "bridge/LocalURL.h"

#include <cstdint>
#include <string>

namespace zeb {

// A rendered text image as the page receives it: its address, the overflow flag and what the
// file itself says (checksum, pixel size, byte size; empty or 0 when it cannot be read).
struct RenderTextResponse {
    LocalURL url;
    bool isClipped = false;
    std::string checksum;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int64_t sizeInBytes = 0;

    static RenderTextResponse forFile(const std::string& path, bool isClipped);
    // Base64 of the MD5 digest of the file's bytes; empty when the file cannot be read.
    static std::string checksumOfFile(const std::string& path);
};

// The JSON with its keys in the order above and "url" as the file's local-server address.
std::string encodeValue(const RenderTextResponse& response);

} // namespace zeb
