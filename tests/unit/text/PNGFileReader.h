#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zeb::test {

// Reads PNG files for checks: the raw chunk sequence, and the decoded pixels through libpng.
class PNGFileReader {
public:
    struct Chunk {
        std::string type;
        std::vector<std::uint8_t> data;
        std::uint32_t storedCRC = 0;
        std::uint32_t computedCRC = 0; // zlib's CRC over type and data
    };
    struct Pixels {
        unsigned width = 0;
        unsigned height = 0;
        unsigned channels = 0;
        std::vector<std::uint8_t> bytes;

        const std::uint8_t* at(unsigned x, unsigned y) const {
            return bytes.data() + (static_cast<std::size_t>(y) * width + x) * channels;
        }
    };

    static std::vector<std::uint8_t> bytes(const std::string& path);
    // The chunks after the signature; empty when the signature is wrong.
    static std::vector<Chunk> chunks(const std::string& path);
    // Inflated concatenation of all IDAT data.
    static std::vector<std::uint8_t> imageData(const std::vector<Chunk>& chunks);
    // The IDAT chunks' data joined: the compressed stream as stored.
    static std::vector<std::uint8_t> compressedData(const std::vector<Chunk>& chunks);
    // Decoded as 8-bit RGBA (channels 4), RGB (3) or grey (1); none when libpng rejects the file.
    static std::optional<Pixels> decode(const std::string& path, unsigned channels = 4);
};

} // namespace zeb::test
