/*
 * Maps each key to its clipped flag and keeps a list of keys, most recent first. Each entry stores
 * its list position, so a hit moves it to the front without a search; every method holds the one
 * mutex.
 */
#include "text/TextRenderCache.h"

namespace zeb {

TextRenderCache::TextRenderCache(std::size_t capacity) : capacity_(capacity) {}

std::optional<bool> TextRenderCache::clippedFlag(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto entry = entries_.find(key);
    if (entry == entries_.end()) {
        return std::nullopt;
    }
    // splice relinks the node, so the iterator stored in the entry stays valid.
    recentFirst_.splice(recentFirst_.begin(), recentFirst_, entry->second.position);
    return entry->second.clipped;
}

void TextRenderCache::store(const std::string& key, bool clipped) {
    std::lock_guard lock(mutex_);
    if (auto entry = entries_.find(key); entry != entries_.end()) {
        recentFirst_.erase(entry->second.position);
        entries_.erase(entry);
    }
    recentFirst_.push_front(key);
    entries_.emplace(key, Entry{clipped, recentFirst_.begin()});
    // Evicts from the back, the least recently used, until the size is within capacity; with
    // capacity 0 the new key is removed at once.
    while (entries_.size() > capacity_) {
        entries_.erase(recentFirst_.back());
        recentFirst_.pop_back();
    }
}

void TextRenderCache::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (auto entry = entries_.find(key); entry != entries_.end()) {
        recentFirst_.erase(entry->second.position);
        entries_.erase(entry);
    }
}

void TextRenderCache::removeAll() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    recentFirst_.clear();
}

} // namespace zeb
