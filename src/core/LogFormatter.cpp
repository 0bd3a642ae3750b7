/*
 * Supplies the one-letter level that the %* flag writes in the log patterns.
 */
#include "core/LogFormatter.h"

#include <cstring>

namespace zeb {

const char* LogFormatter::letter(spdlog::level::level_enum level) {
    switch (level) {
    case spdlog::level::err:
        return "E";
    case spdlog::level::warn:
        return "W";
    case spdlog::level::info:
        return "I";
    case spdlog::level::debug:
        return "D";
    case spdlog::level::trace:
        return "V";
    default:
        return "";
    }
}

// The time argument is unused. The letter is appended as raw bytes, and nothing is appended for
// levels such as critical.
void LogFormatter::format(const spdlog::details::log_msg& message, const std::tm&,
                          spdlog::memory_buf_t& destination) {
    const char* text = letter(message.level);
    destination.append(text, text + std::strlen(text));
}

// spdlog clones custom flags when it builds a pattern, so each formatter gets its own stateless
// copy.
std::unique_ptr<spdlog::custom_flag_formatter> LogFormatter::clone() const {
    return std::make_unique<LogFormatter>();
}

} // namespace zeb
