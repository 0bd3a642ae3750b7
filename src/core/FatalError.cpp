#include "core/FatalError.h"

#include "core/Log.h"

#include <cstdio>
#include <cstdlib>

namespace zeb {

void fatalError(const std::string& message) {
    ZLOG_ERROR("{}", message);
    Log::logger().flush();
    std::fprintf(stderr, "Fatal error: %s\n", message.c_str());
    std::abort();
}

} // namespace zeb
