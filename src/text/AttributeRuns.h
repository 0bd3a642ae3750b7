/*
 * Keeps runs ordered by start without overlaps: set clears its range through remove, then inserts
 * the new run in place or lengthens the run before it.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zeb {

// One attribute of styled text as sorted, non-overlapping runs over byte ranges [start, end).
// Positions without a run do not carry the attribute.
template <typename T> class AttributeRuns {
public:
    struct Run {
        std::size_t start;
        std::size_t end;
        T value;
    };

    const std::vector<Run>& runs() const { return runs_; }

    // Linear scan; null in a gap or past the last run.
    const T* valueAt(std::size_t index) const {
        for (const auto& run : runs_) {
            if (index >= run.start && index < run.end) {
                return &run.value;
            }
        }
        return nullptr;
    }

    // Replaces the attribute over the range with the value.
    void set(std::size_t start, std::size_t end, const T& value) {
        remove(start, end);
        if (start >= end) {
            return;
        }
        // After remove no run overlaps [start, end), so the first run starting at or after end
        // marks the place that keeps the order.
        auto position = std::find_if(runs_.begin(), runs_.end(),
                                     [&](const Run& run) { return run.start >= end; });
        if (position != runs_.begin()) {
            auto& previous = *(position - 1);
            // Joins touching runs of equal value: [0, 3) holding A followed by set(3, 5, A) leaves
            // the single run [0, 5).
            if (previous.end == start && previous.value == value) {
                previous.end = end;
                return;
            }
        }
        runs_.insert(position, Run{start, end, value});
    }

    void remove(std::size_t start, std::size_t end) {
        std::vector<Run> kept;
        for (const auto& run : runs_) {
            // A run reaching across the range loses its middle: [2, 8) with remove(4, 6) leaves
            // [2, 4) and [6, 8).
            if (run.end <= start || run.start >= end) {
                kept.push_back(run);
                continue;
            }
            if (run.start < start) {
                kept.push_back(Run{run.start, start, run.value});
            }
            if (run.end > end) {
                kept.push_back(Run{end, run.end, run.value});
            }
        }
        runs_ = std::move(kept);
    }

    void clear() { runs_.clear(); }

private:
    std::vector<Run> runs_;
};

} // namespace zeb
