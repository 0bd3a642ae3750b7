#pragma once

#include "core/LruCache.h"

#include <cstddef>
#include <optional>
#include <string>

namespace zeb {

// The in-memory record of rendered text images: render key → whether the text was clipped.
// It holds at most `capacity` keys and forgets the least recently used first; entries may be
// dropped at any time. Safe to use from several threads.
class TextRenderCache {
public:
    explicit TextRenderCache(std::size_t capacity) : entries_(capacity) {}

    std::optional<bool> clippedFlag(const std::string& key) { return entries_.objectForKey(key); }
    void store(const std::string& key, bool clipped) { entries_.setObject(key, clipped); }
    void remove(const std::string& key) { entries_.removeObjectForKey(key); }
    void removeAll() { entries_.removeAll(); }

private:
    LruCache<std::string, bool> entries_;
};

} // namespace zeb
