#pragma once

#include <optional>
#include <string>

namespace zeb {

// Puts a finished folder in place of whatever is at a destination, so that the destination
// holds either its old contents or the whole new folder, never a part of either.
class FolderReplacement {
public:
    // Moves `source` to `destination` (copying it first when it lies on another file system),
    // then swaps it in. The source is gone afterwards on success; on failure the destination
    // is untouched and no partial copy is left. Answers the failure's description.
    static std::optional<std::string> replace(const std::string& source, const std::string& destination);
};

} // namespace zeb
