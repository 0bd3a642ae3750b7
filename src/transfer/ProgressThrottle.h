#pragma once

#include <chrono>

namespace zeb {

// Limits how often a transfer reports progress to the main queue: a page that receives every
// network chunk as an answer would spend its time evaluating them.
class ProgressThrottle {
public:
    explicit ProgressThrottle(std::chrono::milliseconds interval = std::chrono::milliseconds(50));
    // Whether to report now; the final value is always reported.
    bool isDue(bool isFinal);

private:
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point lastReport_;
    bool hasReported_ = false;
};

} // namespace zeb
