/*
 * Allows at most one report per interval on the steady clock. The first call and every final call
 * always report and restart the interval.
 */
#include "transfer/ProgressThrottle.h"

namespace zeb {

ProgressThrottle::ProgressThrottle(std::chrono::milliseconds interval) : interval_(interval) {}

bool ProgressThrottle::isDue(bool isFinal) {
    auto now = std::chrono::steady_clock::now();
    if (!isFinal && hasReported_ && now - lastReport_ < interval_) {
        return false;
    }
    hasReported_ = true;
    lastReport_ = now;
    return true;
}

} // namespace zeb
