#pragma once

#include <spdlog/spdlog.h>

#include <optional>
#include <string>

namespace zeb {

// The process-wide logger: a standard-error sink ("E | message") from the first message on,
// and a daily rotating file sink once `setup` has run. Every message carries its source
// file, function and line.
class Log {
public:
    static spdlog::logger& logger();

    // Installs the file sink in `logsDirectory` and chooses the level: ZEB_LOG_LEVEL when set,
    // debug under a debugger, warning otherwise.
    static void setup(const std::string& logsDirectory);
    static bool isDebuggerAttached();
    static std::optional<spdlog::level::level_enum> levelNamed(const std::string& name);
    static spdlog::level::level_enum defaultLevel();
};

} // namespace zeb

#define ZLOG_AT(level, ...) SPDLOG_LOGGER_CALL((&::zeb::Log::logger()), level, __VA_ARGS__)
#define ZLOG_ERROR(...) ZLOG_AT(spdlog::level::err, __VA_ARGS__)
#define ZLOG_WARNING(...) ZLOG_AT(spdlog::level::warn, __VA_ARGS__)
#define ZLOG_INFO(...) ZLOG_AT(spdlog::level::info, __VA_ARGS__)
#define ZLOG_DEBUG(...) ZLOG_AT(spdlog::level::debug, __VA_ARGS__)
#define ZLOG_VERBOSE(...) ZLOG_AT(spdlog::level::trace, __VA_ARGS__)
