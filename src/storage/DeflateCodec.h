#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zeb {

// zlib-format deflate and inflate of whole byte strings.
class DeflateCodec {
public:
    // None when the compressor cannot be created or produces nothing.
    static std::optional<std::string> compress(std::string_view bytes, int level);
    // None when the bytes are not a complete deflate stream.
    static std::optional<std::string> decompress(std::string_view bytes);
};

} // namespace zeb
