#include "core/FatalError.h"

#include "core/Log.h"

#include <cstdio>
#include <cstdlib>

namespace zeb {

void fatalError(const std::string& message) {
    ZLOG_ERROR("{}", message);
    Log::logger().flush();
    std::fprintf(stderr, "Fatal error: %s\n", message.c_str());
    if (Log::isDebuggerAttached()) {
        std::abort();
    }
    // No exit handlers: other threads may still be running with the objects they would destroy.
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace zeb
