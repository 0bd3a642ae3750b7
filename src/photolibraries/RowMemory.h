#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zeb {

// The picture rows of a library as last read consistently, by row id, so that a listing can
// go on from them while the photo manager writes. Holds at most `capacity` rows; the rows read
// longest ago go first. Safe from any thread.
template <typename Row>
class RowMemory {
public:
    explicit RowMemory(std::size_t capacity) : capacity_(capacity) {}

    void remember(const std::vector<Row>& rows) {
        std::lock_guard lock(mutex_);
        for (const auto& row : rows) {
            if (rows_.insert_or_assign(row.id, row).second) {
                order_.push_back(row.id);
            }
        }
        while (rows_.size() > capacity_ && !order_.empty()) {
            rows_.erase(order_.front());
            order_.pop_front();
        }
    }

    // The rows of all of `ids` in their order; none when one of them is not remembered.
    std::optional<std::vector<Row>> recall(const std::vector<std::int64_t>& ids) {
        std::lock_guard lock(mutex_);
        std::vector<Row> rows;
        rows.reserve(ids.size());
        for (auto id : ids) {
            auto found = rows_.find(id);
            if (found == rows_.end()) {
                return std::nullopt;
            }
            rows.push_back(found->second);
        }
        return rows;
    }

private:
    std::size_t capacity_;
    std::mutex mutex_;
    std::unordered_map<std::int64_t, Row> rows_;
    std::deque<std::int64_t> order_;
};

} // namespace zeb
