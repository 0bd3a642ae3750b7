#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace zeb {

// The folder of cached renditions ("imagesv2" in the temporary folder), emptied once when the
// stored cache version differs, and kept under a size limit by removing the least recently used
// renditions first (a rendition found again counts as used).
class RenditionCache {
public:
    static constexpr std::int64_t imageCacheVersion = 1;
    static constexpr std::uint64_t defaultSizeLimit = 1ull << 30;

    // The cache in the temporary folder of the current profile.
    static RenditionCache& shared();
    // A cache in a folder of its own, for tools and tests.
    RenditionCache(std::string baseDirectory, std::uint64_t sizeLimit);

    // The folder, established on first use; none when it cannot be created (retried next time).
    std::optional<std::string> baseDirectory();
    // Whether a rendition exists there; a found one is marked as just used.
    bool lookup(const std::string& path);
    // Accounts a rendition just written and trims the cache when it grew over its limit.
    void added(const std::string& path);
    std::uint64_t sizeLimit() const { return sizeLimit_; }

private:
    RenditionCache(std::uint64_t sizeLimit) : sizeLimit_(sizeLimit) {}
    std::string currentBase() const;
    bool establish(const std::string& base);
    void trim(const std::string& base);

    std::optional<std::string> fixedBase_;
    std::string establishedBase_;
    std::uint64_t sizeLimit_;
    std::mutex mutex_;
    std::optional<std::uint64_t> totalSize_; // of the established folder, counted on first addition
    std::atomic<bool> trimming_{false};
};

} // namespace zeb
