/*
 * Keeps key-value pairs in a hash map for lookup, and keeps the keys in a list ordered most recent
 * first. Each map entry stores its key's position in that list, so a hit or an erase updates the
 * list in constant time. Every public method holds the one mutex for its whole body, so the map
 * and the list always change together.
 */
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace zeb {

// A bounded in-memory cache: at most `capacity` keys, the least recently used forgotten
// first. Entries may be dropped at any time, so callers treat a miss as normal. Safe to use
// from several threads.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruCache {
public:
    explicit LruCache(std::size_t capacity) : capacity_(capacity) {}

    std::optional<Value> objectForKey(const Key& key) {
        std::lock_guard lock(mutex_);
        auto entry = entries_.find(key);
        if (entry == entries_.end()) {
            return std::nullopt;
        }
        // Splicing within the same list moves the node without invalidating the iterator stored in
        // the entry, so a read also makes the key the most recently used.
        recentFirst_.splice(recentFirst_.begin(), recentFirst_, entry->second.position);
        return entry->second.value;
    }

    void setObject(const Key& key, Value value) {
        std::lock_guard lock(mutex_);
        // Erasing first makes a repeated set replace the value and move the key to the front,
        // instead of leaving a second node for it in the list.
        eraseLocked(key);
        recentFirst_.push_front(key);
        entries_.emplace(key, Entry{std::move(value), recentFirst_.begin()});
        // With capacity 2 and keys a then b stored, setting c evicts a, the back of the list. With
        // capacity 0 the new key itself is evicted at once.
        while (entries_.size() > capacity_) {
            entries_.erase(recentFirst_.back());
            recentFirst_.pop_back();
        }
    }

    void removeObjectForKey(const Key& key) {
        std::lock_guard lock(mutex_);
        eraseLocked(key);
    }

    void removeAll() {
        std::lock_guard lock(mutex_);
        entries_.clear();
        recentFirst_.clear();
    }

    std::size_t count() {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    using Order = std::list<Key>;
    struct Entry {
        Value value;
        typename Order::iterator position;
    };

    void eraseLocked(const Key& key) {
        if (auto entry = entries_.find(key); entry != entries_.end()) {
            recentFirst_.erase(entry->second.position);
            entries_.erase(entry);
        }
    }

    std::mutex mutex_;
    std::size_t capacity_;
    Order recentFirst_;
    std::unordered_map<Key, Entry, Hash> entries_;
};

} // namespace zeb
