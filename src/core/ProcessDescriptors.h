#pragma once

namespace zeb {

// Process-wide care of file descriptors: the program runs a local server for many
// connections and starts child processes (WebKit's), which must inherit none of its files.
class ProcessDescriptors {
public:
    // Raises the soft limit on open descriptors to the hard limit.
    static void raiseLimit();
    // Marks every open descriptor above standard error close-on-exec, for those opened by
    // libraries that do not ask for it (the log file among them).
    static void closeAllOnExec();
};

} // namespace zeb
