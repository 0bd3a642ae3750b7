#pragma once

#include <spdlog/common.h>

namespace zeb {

// The log level when ZEB_LOG_LEVEL names none: debug under a debugger, warning otherwise.
class DefaultLogLevel {
public:
    static spdlog::level::level_enum forProcess(bool debuggerAttached) {
        return debuggerAttached ? spdlog::level::debug : spdlog::level::warn;
    }
};

} // namespace zeb
