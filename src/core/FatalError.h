#pragma once

#include <string>

namespace zeb {

// Stops the program with exit status 1 after logging the message: for programming and
// packaging errors without which the system cannot run. Under a debugger it aborts instead, so
// that the debugger stops where the error was found.
[[noreturn]] void fatalError(const std::string& message);

} // namespace zeb
