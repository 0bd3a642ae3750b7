/*
 * Builds the process-wide spdlog logger on first use with a standard-error sink; setup later adds
 * a daily file sink that keeps seven files. Both sinks use patterns in which %* is LogFormatter's
 * level letter. The level comes from ZEB_LOG_LEVEL when it names a known level, else from whether
 * a tracer is attached.
 */
#include "core/Log.h"

#include "core/DefaultLogLevel.h"
#include "core/LogFormatter.h"

#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zeb {
namespace {

constexpr int kKeptLogFiles = 7;

std::unique_ptr<spdlog::formatter> formatterWithPattern(const std::string& pattern) {
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<LogFormatter>(LogFormatter::flag).set_pattern(pattern);
    return formatter;
}

std::shared_ptr<spdlog::logger> makeLogger() {
    auto consoleSink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    consoleSink->set_formatter(formatterWithPattern("%* | %v"));
    auto logger = std::make_shared<spdlog::logger>("zeb", consoleSink);
    logger->set_level(Log::defaultLevel());
    // Flushing at trace and above flushes after every message, so lines reach the sinks even if
    // the process stops abruptly.
    logger->flush_on(spdlog::level::trace);
    return logger;
}

} // namespace

spdlog::logger& Log::logger() {
    static std::shared_ptr<spdlog::logger> shared = makeLogger();
    return *shared;
}

void Log::setup(const std::string& logsDirectory) {
    std::error_code ignored;
    std::filesystem::create_directories(logsDirectory, ignored);
    try {
        auto fileSink = std::make_shared<spdlog::sinks::daily_file_sink_mt>(
            logsDirectory + "/zeb-desktop.log", 0, 0, false, kKeptLogFiles);
        fileSink->set_formatter(
            formatterWithPattern("[%Y-%m-%d %H:%M:%S.%e] [%t] %* | %v (%s:%# %!)"));
        logger().sinks().push_back(fileSink);
    } catch (const spdlog::spdlog_ex& error) {
        ZLOG_ERROR("Could not open the log file in {}: {}", logsDirectory, error.what());
    }
    logger().set_level(defaultLevel());
    ZLOG_WARNING("Logging On");
}

bool Log::isDebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line reads like "TracerPid:\t1234"; atoi skips the tab after the 10-character
        // prefix. Any non-zero pid means a tracer such as a debugger, and an unreadable file
        // counts as no debugger.
        if (line.rfind("TracerPid:", 0) == 0) {
            return std::atoi(line.c_str() + 10) != 0;
        }
    }
    return false;
}

std::optional<spdlog::level::level_enum> Log::levelNamed(const std::string& name) {
    if (name == "error") return spdlog::level::err;
    if (name == "warning") return spdlog::level::warn;
    if (name == "info") return spdlog::level::info;
    if (name == "debug") return spdlog::level::debug;
    if (name == "verbose") return spdlog::level::trace;
    return std::nullopt;
}

spdlog::level::level_enum Log::defaultLevel() {
    if (const char* requested = std::getenv("ZEB_LOG_LEVEL")) {
        if (auto level = levelNamed(requested)) {
            return *level;
        }
    }
    return DefaultLogLevel::forProcess(isDebuggerAttached());
}

} // namespace zeb
