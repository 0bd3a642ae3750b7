#pragma once

#include "pictures/PictureRequests.h"

#include <optional>
#include <string>

namespace zeb {

// What the page is told about a rendition file besides its address: checksum, pixel size and
// byte size. The page asks for the same renditions again and again, and a rendition is never
// rewritten in place, so the facts are kept for as long as the same file is at the path.
class RenditionFacts {
public:
    // Reads the file (hashing it and its header) unless its facts are known.
    static ScaledImageWithExtendedData of(const std::string& rendition);
    // The known facts, when the file is still the one they were read from; a stat at most.
    static std::optional<ScaledImageWithExtendedData> remembered(const std::string& rendition);
};

} // namespace zeb
