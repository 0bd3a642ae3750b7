#pragma once

#include <spdlog/pattern_formatter.h>

namespace zeb {

// The level letter of a log line: "E", "W", "I", "D", "V"; empty for any other level.
class LogFormatter : public spdlog::custom_flag_formatter {
public:
    static constexpr char flag = '*';
    static const char* letter(spdlog::level::level_enum level);

    void format(const spdlog::details::log_msg& message, const std::tm&,
                spdlog::memory_buf_t& destination) override;
    std::unique_ptr<custom_flag_formatter> clone() const override;
};

} // namespace zeb
