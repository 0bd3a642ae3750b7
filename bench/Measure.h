#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace zeb::bench {

// The middle value of the measurements; 0 when there are none.
inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Wall-clock seconds the work takes.
inline double seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace zeb::bench
