#pragma once

#include "bridge/Error.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zeb {

// The files of a web-app folder that the editor ships: regular, non-empty files outside
// hidden files and folders, in walk order. A link is taken only when it leads to a file inside
// the folder; one leading out fails the listing, naming it, so that no outside file is shipped.
class WebAppFolder {
public:
    struct Entry {
        std::filesystem::path absolutePath;
        std::string relativePath; // with "/" separators
        std::int64_t modificationTime; // seconds since 1970
    };

    static Result<std::vector<Entry>> visibleFiles(const std::filesystem::path& folder);
};

} // namespace zeb
