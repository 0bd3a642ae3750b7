/*
 * Wraps GLib's checksum and UUID helpers: MD5 of a string in hexadecimal, a random UUID in upper
 * case, and MD5 of a file's bytes in Base64. Files are read in fixed chunks, so a large file needs
 * little memory.
 */
#include "core/files/Hashing.h"

#include <glib.h>

#include <cstdint>
#include <fstream>
#include <vector>

namespace zeb {
namespace {

constexpr std::size_t checksumChunkSize = 16384;

} // namespace


std::string hashedKey(std::string_view text) {
    gchar* digest = g_compute_checksum_for_data(
        G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(text.data()), text.size());
    std::string result(digest);
    g_free(digest);
    return result;
}

std::string newUUID() {
    gchar* uuid = g_uuid_string_random();
    std::string result(uuid);
    g_free(uuid);
    for (auto& c : result) {
        c = static_cast<char>(g_ascii_toupper(c));
    }
    return result;
}

std::string checksumOfFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    GChecksum* md5 = g_checksum_new(G_CHECKSUM_MD5);
    std::vector<char> chunk(checksumChunkSize);
    // The last read is short and fails, but gcount still holds its bytes, so a 40000-byte file is
    // fed as 16384, 16384 and 7232 bytes.
    while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
           file.gcount() > 0) {
        g_checksum_update(md5, reinterpret_cast<const guchar*>(chunk.data()),
                          static_cast<gssize>(file.gcount()));
    }
    std::uint8_t digest[16];
    gsize length = sizeof digest;
    g_checksum_get_digest(md5, digest, &length);
    g_checksum_free(md5);
    // The 16 digest bytes encode to 24 Base64 characters.
    gchar* encoded = g_base64_encode(digest, length);
    std::string result(encoded);
    g_free(encoded);
    return result;
}

} // namespace zeb
