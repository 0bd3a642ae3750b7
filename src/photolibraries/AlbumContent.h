#pragma once

#include <cstdint>
#include <vector>

namespace zeb {

// The pictures of a library's album in the order they are listed, with a digest of what the
// page sees of them (their rows' shown values), so that a watch reports only real changes.
struct AlbumContent {
    std::vector<std::int64_t> ids;
    std::uint64_t digest = 0;
    bool operator==(const AlbumContent&) const = default;
};

// Mixes one value into a digest (FNV-1a over its bytes).
inline void mixIntoDigest(std::uint64_t& digest, const void* bytes, std::size_t count) {
    if (digest == 0) {
        digest = 14695981039346656037ull;
    }
    const auto* byte = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        digest = (digest ^ byte[i]) * 1099511628211ull;
    }
}

} // namespace zeb
