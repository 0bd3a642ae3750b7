#pragma once

#include <string>

namespace zeb {

// "zebosx.default.<bundle id>/<short version>.<build>", computed once per process.
const std::string& applicationUserAgent();

} // namespace zeb
