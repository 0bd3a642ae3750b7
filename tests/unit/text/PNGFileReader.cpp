/*
 * Gives tests two views of a PNG file. The first is the raw chunk sequence with each chunk's
 * stored CRC beside one recomputed with zlib. The second is pixels decoded by libpng's simplified
 * API. chunks reads the whole file through bytes. compressedData and imageData work only on chunks
 * already read, so callers get the chunks first and then join or inflate their IDAT data.
 */
#include "PNGFileReader.h"

#include <png.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

namespace zeb::test {

std::vector<std::uint8_t> PNGFileReader::bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<PNGFileReader::Chunk> PNGFileReader::chunks(const std::string& path) {
    auto data = bytes(path);
    const std::vector<std::uint8_t> signature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // Files shorter than the signature or not matching it give no chunks at all.
    if (data.size() < 8 || !std::equal(signature.begin(), signature.end(), data.begin())) {
        return {};
    }
    // PNG stores lengths and CRCs as big-endian 32-bit values.
    auto readUInt32 = [&](std::size_t at) {
        return (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) |
               (std::uint32_t(data[at + 2]) << 8) | std::uint32_t(data[at + 3]);
    };
    std::vector<Chunk> result;
    std::size_t position = 8;
    // Every chunk takes 12 bytes besides its data: length, type and CRC, four each.
    while (position + 12 <= data.size()) {
        std::uint32_t length = readUInt32(position);
        // A truncated chunk stops parsing, and the chunks before it are kept.
        if (position + 12 + length > data.size()) {
            break;
        }
        Chunk chunk;
        chunk.type.assign(data.begin() + position + 4, data.begin() + position + 8);
        chunk.data.assign(data.begin() + position + 8, data.begin() + position + 8 + length);
        chunk.storedCRC = readUInt32(position + 8 + length);
        // The CRC covers type and data but not the length, hence the start at position + 4 and
        // length + 4 bytes. An empty IEND chunk hashes only its four type bytes.
        chunk.computedCRC = static_cast<std::uint32_t>(
            crc32(0, data.data() + position + 4, static_cast<uInt>(length + 4)));
        result.push_back(std::move(chunk));
        position += 12 + length;
    }
    return result;
}

std::vector<std::uint8_t> PNGFileReader::compressedData(const std::vector<Chunk>& chunks) {
    std::vector<std::uint8_t> compressed;
    for (const auto& chunk : chunks) {
        if (chunk.type == "IDAT") {
            // IDAT data is appended in file order, because the single zlib stream continues from
            // one IDAT chunk into the next.
            compressed.insert(compressed.end(), chunk.data.begin(), chunk.data.end());
        }
    }
    return compressed;
}

std::vector<std::uint8_t> PNGFileReader::imageData(const std::vector<Chunk>& chunks) {
    auto compressed = compressedData(chunks);
    z_stream stream{};
    inflateInit(&stream);
    std::vector<std::uint8_t> result;
    std::vector<std::uint8_t> buffer(65536);
    stream.next_in = compressed.data();
    stream.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    // Each pass fills at most 64 KiB, and the bytes produced are the buffer size minus avail_out.
    // inflate stops returning Z_OK at the stream's end, on an error, or when the input runs out
    // early.
    while (status == Z_OK) {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        result.insert(result.end(), buffer.data(),
                      buffer.data() + (buffer.size() - stream.avail_out));
    }
    inflateEnd(&stream);
    // Only a whole stream whose checksum holds counts.
    if (status != Z_STREAM_END) {
        result.clear();
    }
    return result;
}

std::optional<PNGFileReader::Pixels> PNGFileReader::decode(const std::string& path,
                                                           unsigned channels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return std::nullopt;
    }
    // Every channels value other than 4 or 3 selects grey.
    image.format =
        channels == 4 ? PNG_FORMAT_RGBA : (channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY);
    Pixels pixels{image.width, image.height, channels, {}};
    // PNG_IMAGE_SIZE depends on the format, so the format must be set first.
    pixels.bytes.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks libpng for tightly packed rows of width × channels bytes, the layout
    // Pixels::at assumes.
    if (!png_image_finish_read(&image, nullptr, pixels.bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return pixels;
}

} // namespace zeb::test
