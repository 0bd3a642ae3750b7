#pragma once

#include <string>

namespace zeb {

// The log of pictures that could not be read: one warning per file naming the file, the
// decoder and its message, however often the page asks for the file again. Safe from any
// thread.
class DecodeFailures {
public:
    // Logs the failure unless one was logged for `path` already; true when it logged.
    static bool report(const std::string& path, const std::string& decoder, const std::string& message);
    // Forgets the files logged so far (a file that was fixed and broke again is told again).
    static void forget();
};

} // namespace zeb
