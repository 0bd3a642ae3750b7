#pragma once

#include <optional>
#include <string>

namespace zeb {

// Puts a verified AppImage in place of the running one: copied next to it (same file
// system), made executable, synced, then renamed over it in one step, so the old file stays
// whole until the new one is complete.
class AppImageReplacement {
public:
    // None on success, else why it failed (the old AppImage is then untouched).
    static std::optional<std::string> replace(const std::string& verifiedFile, const std::string& appImage);
};

} // namespace zeb
