#pragma once

#include "core/Log.h"
#include "pictures/model/PictureError.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace zeb {

// The last consistent answer of each query over a photo manager's live database. A query whose
// database kept its version since is answered from memory without a read. When a read fails
// (the photo manager is writing for longer than the reader waits), the query is answered as it
// was last read: the page keeps seeing the library as it was, then the new state once a read
// succeeds. Only a query never read consistently fails. Safe from any thread.
template <typename Value>
class ConsistentAnswers {
public:
    using Read = std::function<PictureResult<Value>()>;

    explicit ConsistentAnswers(std::size_t capacity) : capacity_(capacity) {}

    // `version` is none for a database whose version cannot be told; such answers are kept
    // only as the fallback of a failed read. Without `fallBack` a failed read is the answer:
    // for those who must know the current state, such as a watch.
    PictureResult<Value> answer(const std::string& query, std::optional<std::uint64_t> version, const Read& read,
                                bool fallBack = true) {
        if (auto fresh = lookup(query, version, true)) {
            return *fresh;
        }
        auto result = read();
        if (result) {
            store(query, version, *result);
            return result;
        }
        if (!fallBack || result.error().code != GeneralError::io) {
            return result;
        }
        if (auto last = lookup(query, version, false)) {
            ZLOG_WARNING("{} answered from its last consistent read: {}", query, result.error().description);
            return *last;
        }
        return result;
    }

    std::optional<Value> last(const std::string& query) { return lookup(query, std::nullopt, false); }

private:
    struct Entry {
        std::optional<std::uint64_t> version;
        Value value;
        std::uint64_t lastUse = 0;
    };

    std::optional<Value> lookup(const std::string& query, std::optional<std::uint64_t> version, bool freshOnly) {
        std::lock_guard lock(mutex_);
        auto found = entries_.find(query);
        if (found == entries_.end() || (freshOnly && (!version || found->second.version != version))) {
            return std::nullopt;
        }
        found->second.lastUse = ++uses_;
        return found->second.value;
    }

    void store(const std::string& query, std::optional<std::uint64_t> version, const Value& value) {
        std::lock_guard lock(mutex_);
        if (entries_.size() >= capacity_ && !entries_.count(query)) {
            auto oldest = entries_.begin();
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                oldest = it->second.lastUse < oldest->second.lastUse ? it : oldest;
            }
            entries_.erase(oldest);
        }
        entries_[query] = Entry{version, value, ++uses_};
    }

    std::size_t capacity_;
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::uint64_t uses_ = 0;
};

} // namespace zeb
