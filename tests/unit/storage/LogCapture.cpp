/*
 * Captures log messages by attaching a spdlog sink to the program's logger for as long as a
 * LogCapture exists. The constructor saves the logger's level and raises it to trace; the
 * destructor removes only its own sink and restores the saved level. When captures are nested,
 * they have to be destroyed in reverse order of creation, or an outer capture's level will be
 * restored incorrectly.
 */
#include "LogCapture.h"

#include "core/Log.h"

#include <spdlog/sinks/base_sink.h>

#include <algorithm>

namespace zeb::test {

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<Message> messages() {
        // base_sink calls sink_it_ with mutex_ held, so reading under the same mutex never races a
        // write.
        std::lock_guard lock(mutex_);
        return messages_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        // The payload is a view and is not null-terminated, so it is copied using its size.
        messages_.push_back({message.level, std::string(message.payload.data(), message.payload.size())});
    }
    void flush_() override {}

private:
    std::vector<Message> messages_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()), previousLevel_(Log::logger().level()) {
    Log::logger().sinks().push_back(sink_);
    Log::logger().set_level(spdlog::level::trace);
}

LogCapture::~LogCapture() {
    auto& sinks = Log::logger().sinks();
    // Erase-remove compares pointers, so sinks added by other code stay in place.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    Log::logger().set_level(previousLevel_);
}

std::vector<LogCapture::Message> LogCapture::messages() const {
    return sink_->messages();
}

bool LogCapture::contains(spdlog::level::level_enum level, const std::string& text) const {
    auto all = messages();
    return std::any_of(all.begin(), all.end(), [&](const Message& message) {
        // A substring match at the exact level; other levels never count.
        return message.level == level && message.text.find(text) != std::string::npos;
    });
}

} // namespace zeb::test
