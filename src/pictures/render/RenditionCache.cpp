/*
 * Keeps the folder of cached renditions and the running total of its size. `baseDirectory` works
 * out the folder on each call and sets it up again whenever it differs from the last one, dropping
 * the size count. `added` counts the folder on first use, then adds each new file, and starts a
 * trim once the total passes the limit. `trim` sorts files by last write time, which `lookup`
 * refreshes, and deletes the oldest down to 90% of the limit. The `trimming_` flag keeps trims
 * from overlapping.
 */
#include "pictures/render/RenditionCache.h"

#include "core/AppDirectories.h"
#include "core/DeviceStorageManager.h"
#include "core/Log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace zeb {
namespace {

// No stored limit, or one of zero or below, falls back to `defaultSizeLimit` (1 GiB).
std::uint64_t configuredSizeLimit() {
    auto limit = DeviceStorageManager::shared().optionalInteger(DeviceStorageKey::imageCacheSizeLimit);
    return limit && *limit > 0 ? static_cast<std::uint64_t>(*limit) : RenditionCache::defaultSizeLimit;
}

struct CachedFile {
    fs::file_time_type used;
    std::uint64_t size;
    fs::path path;
};

// Walks all regular files under `base`, subfolders included; a walk error ends it with what was
// found so far, and a file whose size or time cannot be read is left out.
std::vector<CachedFile> cachedFiles(const std::string& base) {
    std::vector<CachedFile> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        if (it->is_regular_file(entryError)) {
            auto size = it->file_size(entryError);
            auto used = it->last_write_time(entryError);
            if (!entryError) {
                files.push_back({used, size, it->path()});
            }
        }
    }
    return files;
}

} // namespace

RenditionCache& RenditionCache::shared() {
    static auto* cache = new RenditionCache(configuredSizeLimit());
    return *cache;
}

RenditionCache::RenditionCache(std::string baseDirectory, std::uint64_t sizeLimit)
    : fixedBase_(std::move(baseDirectory)), sizeLimit_(sizeLimit) {}

// Worked out again on every call, so a changed temporary folder leads `baseDirectory` to set up
// the new one.
std::string RenditionCache::currentBase() const {
    return fixedBase_ ? *fixedBase_ : AppDirectories::temporary() + "/imagesv2";
}

std::optional<std::string> RenditionCache::baseDirectory() {
    auto base = currentBase();
    std::lock_guard lock(mutex_);
    // A new folder drops the size count, so the next addition counts that folder afresh.
    if (base != establishedBase_) {
        if (!establish(base)) {
            return std::nullopt;
        }
        establishedBase_ = base;
        totalSize_.reset();
    }
    return base;
}

bool RenditionCache::establish(const std::string& base) {
    auto& settings = DeviceStorageManager::shared();
    // Checked on each setup: the folder is removed only when the stored version differs, and the
    // current version is then stored so later setups keep the folder.
    if (settings.integer(DeviceStorageKey::imageCacheVersion) != imageCacheVersion) {
        std::error_code ignored;
        fs::remove_all(base, ignored);
        settings.set(DeviceStorageKey::imageCacheVersion, imageCacheVersion);
    }
    if (!AppDirectories::createDirectory(base, 0700)) {
        ZLOG_ERROR("Error creating image base URL: {}", base);
        return false;
    }
    return true;
}

bool RenditionCache::lookup(const std::string& path) {
    // Setting the time stamps is the use mark the trimming sorts by.
    return utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0;
}

void RenditionCache::added(const std::string& path) {
    std::error_code error;
    auto size = fs::file_size(path, error);
    bool overLimit;
    std::string base;
    {
        std::lock_guard lock(mutex_);
        base = establishedBase_;
        // The first count walks the folder, which already holds the new file, so its size is not
        // added again; later additions add only the new file, and nothing when its size cannot be
        // read.
        if (!totalSize_) {
            std::uint64_t total = 0;
            for (const auto& file : cachedFiles(base)) {
                total += file.size;
            }
            totalSize_ = total;
        } else if (!error) {
            *totalSize_ += size;
        }
        overLimit = *totalSize_ > sizeLimit_;
    }
    // Only the thread that turns the flag on trims; others over the limit meanwhile return at once
    // without waiting.
    if (overLimit && !trimming_.exchange(true)) {
        trim(base);
        trimming_ = false;
    }
}

// Removes the least recently used renditions until the cache holds at most 90% of its limit,
// so that trimming does not run again for every new rendition.
void RenditionCache::trim(const std::string& base) {
    auto files = cachedFiles(base);
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.used < b.used; });
    std::uint64_t total = 0;
    for (const auto& file : files) {
        total += file.size;
    }
    // With the default limit of 1,073,741,824 bytes, the target is 107,374,182 × 9 = 966,367,638
    // bytes.
    const std::uint64_t target = sizeLimit_ / 10 * 9;
    for (const auto& file : files) {
        if (total <= target) {
            break;
        }
        std::error_code error;
        // A file that cannot be removed stays in the total, and the loop goes on to the next
        // oldest.
        if (fs::remove(file.path, error)) {
            total -= file.size;
        }
    }
    std::lock_guard lock(mutex_);
    // The count made here replaces the running total.
    totalSize_ = total;
}

} // namespace zeb
