/*
 * Deflates with zlib's one-shot compress2 and inflates through a chunked inflate loop, both on
 * whole in-memory strings, reporting any failure as none.
 */
#include "storage/DeflateCodec.h"

#include <zlib.h>

namespace zeb {
namespace {

Bytef* input(std::string_view bytes) {
    return reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
}

} // namespace

std::optional<std::string> DeflateCodec::compress(std::string_view bytes, int level) {
    // compressBound is the worst-case output size, so one compress2 call always fits; length then
    // shrinks to what was written.
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    std::string compressed(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &length, input(bytes),
                  static_cast<uLong>(bytes.size()), level) != Z_OK ||
        length == 0) {
        return std::nullopt;
    }
    compressed.resize(length);
    return compressed;
}

std::optional<std::string> DeflateCodec::decompress(std::string_view bytes) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = input(bytes);
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::string inflated;
    char chunk[16384];
    int status = Z_OK;
    // Inflates 16 KiB at a time while inflate returns Z_OK; only Z_STREAM_END, a complete stream,
    // counts as success, so truncated or corrupt input gives none.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        inflated.append(chunk, sizeof chunk - stream.avail_out);
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        return std::nullopt;
    }
    return inflated;
}

} // namespace zeb
