#pragma once

#include <string>

namespace zeb {

// Stops the program after logging the message: for programming and packaging errors
// without which the system cannot run.
[[noreturn]] void fatalError(const std::string& message);

} // namespace zeb
