#pragma once

#include <string>

namespace zeb {

// Stops the program with exit status 1 after logging the message: for programming and
// packaging errors without which the system cannot run. Under a debugger it aborts instead, so
// that the debugger stops where the error was found.
[[noreturn]] void fatalError(const std::string& message);

// Shows a fatal error's message to the user before the program stops (a user who started it
// from the desktop sees no terminal). Called on the thread that hit the error; set once a
// display is open.
using FatalErrorPresenter = void (*)(const std::string& message);
void setFatalErrorPresenter(FatalErrorPresenter presenter);

} // namespace zeb
