#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace zeb {

// The in-memory record of rendered text images: render key → whether the text was clipped.
// It holds at most `capacity` keys and forgets the least recently used first; entries may be
// dropped at any time. Safe to use from several threads.
class TextRenderCache {
public:
    explicit TextRenderCache(std::size_t capacity);

    std::optional<bool> clippedFlag(const std::string& key);
    void store(const std::string& key, bool clipped);
    void remove(const std::string& key);
    void removeAll();

private:
    using Order = std::list<std::string>;
    struct Entry {
        bool clipped;
        Order::iterator position;
    };

    std::mutex mutex_;
    std::size_t capacity_;
    Order recentFirst_;
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace zeb
