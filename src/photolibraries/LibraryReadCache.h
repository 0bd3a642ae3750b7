#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// The last root folders and album listings of a library database, valid while its version
// (the header's change counter) stays the same. Databases without a stable version (a
// write-ahead log) are not cached. Safe from any thread.
template <typename Folder>
class LibraryReadCache {
public:
    static constexpr std::size_t albumCapacity = 8;

    std::optional<std::vector<Folder>> rootFolders(std::optional<std::uint32_t> version) {
        std::lock_guard lock(mutex_);
        return valid(version) ? rootFolders_ : std::nullopt;
    }
    void storeRootFolders(std::optional<std::uint32_t> version, const std::vector<Folder>& folders) {
        std::lock_guard lock(mutex_);
        if (reset(version)) {
            rootFolders_ = folders;
        }
    }
    std::optional<std::vector<std::int64_t>> photoIds(const std::string& album, std::optional<std::uint32_t> version) {
        std::lock_guard lock(mutex_);
        auto found = photoIds_.find(album);
        return valid(version) && found != photoIds_.end() ? std::optional(found->second) : std::nullopt;
    }
    void storePhotoIds(const std::string& album, std::optional<std::uint32_t> version,
                       const std::vector<std::int64_t>& ids) {
        std::lock_guard lock(mutex_);
        if (!reset(version)) {
            return;
        }
        if (photoIds_.size() >= albumCapacity) {
            photoIds_.clear();
        }
        photoIds_[album] = ids;
    }

private:
    bool valid(std::optional<std::uint32_t> version) const { return version && version == version_; }
    // Empties the cache when the version moved; false when there is no version to key it by.
    bool reset(std::optional<std::uint32_t> version) {
        if (!version) {
            return false;
        }
        if (version != version_) {
            version_ = version;
            rootFolders_.reset();
            photoIds_.clear();
        }
        return true;
    }

    std::mutex mutex_;
    std::optional<std::uint32_t> version_;
    std::optional<std::vector<Folder>> rootFolders_;
    std::map<std::string, std::vector<std::int64_t>> photoIds_;
};

} // namespace zeb
