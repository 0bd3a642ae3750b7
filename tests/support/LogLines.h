#pragma once

#include <spdlog/common.h>

#include <memory>
#include <string>
#include <vector>

namespace zeb::test {

// Records the messages of the program's logger, at every level, while it exists.
// Create and destroy it while no other thread logs.
class LogLines {
public:
    struct Line {
        spdlog::level::level_enum level;
        std::string text;
    };

    LogLines();
    ~LogLines();
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::vector<Line> lines() const;
    // The texts of the lines logged at that level, in order.
    std::vector<std::string> at(spdlog::level::level_enum level) const;
    void clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
    spdlog::level::level_enum previousLevel_;
};

} // namespace zeb::test
