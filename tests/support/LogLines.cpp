/*
 * Captures the program logger's messages for tests. The constructor adds a recording sink to the
 * logger and raises its level to trace; the destructor removes that sink and restores the earlier
 * level. Queries return copies of the recorded lines taken under the sink's mutex.
 */
#include "support/LogLines.h"

#include "core/Log.h"

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <mutex>

namespace zeb::test {

class LogLines::Sink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<Line> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

protected:
    // base_sink calls this with its mutex already held, which is why lines() and clear() lock that
    // same mutex.
    void sink_it_(const spdlog::details::log_msg& message) override {
        lines_.push_back({message.level, std::string(message.payload.data(), message.payload.size())});
    }
    void flush_() override {}

private:
    std::vector<Line> lines_;
};

// The level is saved before it is raised to trace, so the destructor can restore it.
LogLines::LogLines() : sink_(std::make_shared<Sink>()), previousLevel_(Log::logger().level()) {
    Log::logger().sinks().push_back(sink_);
    Log::logger().set_level(spdlog::level::trace);
}

LogLines::~LogLines() {
    auto& sinks = Log::logger().sinks();
    // Removes by pointer, so only this instance's sink goes and other sinks stay.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    Log::logger().set_level(previousLevel_);
}

std::vector<LogLines::Line> LogLines::lines() const {
    return sink_->lines();
}

std::vector<std::string> LogLines::at(spdlog::level::level_enum level) const {
    std::vector<std::string> texts;
    for (const auto& line : lines()) {
        if (line.level == level) {
            texts.push_back(line.text);
        }
    }
    return texts;
}

void LogLines::clear() {
    sink_->clear();
}

} // namespace zeb::test
