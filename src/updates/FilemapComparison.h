#pragma once

#include "updates/RDWFilemap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zeb {

// What an update must bring: the new map's files that are not installed with the same MD5
// text, and the installed paths the new map no longer lists. Time stamps and sizes take no part.
struct FilemapComparison {
    std::vector<File> missingFiles;
    std::vector<std::string> pathsToDelete;

    static FilemapComparison compare(const RDWFilemap& installed, const RDWFilemap& updated);
    std::int64_t missingSize() const;
};

} // namespace zeb
