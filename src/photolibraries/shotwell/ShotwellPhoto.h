#pragma once

#include "pictures/model/PictureEdit.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zeb {

// One photo of a Shotwell library as read from its database: the files that hold its bytes
// and what Shotwell records about them. Times are seconds since 1970; 0 means unknown.
struct ShotwellPhoto {
    std::int64_t id = 0;
    std::string originalPath = "";
    std::optional<std::string> editedPath = std::nullopt;    // the external editor's copy
    std::optional<std::string> developedPath = std::nullopt; // the chosen development of a RAW original
    std::int64_t width = 0;                   // of the original, before orientation
    std::int64_t height = 0;
    std::int64_t exposureTime = 0;
    std::int64_t fileTime = 0;
    std::int64_t reimportTime = 0;
    std::int64_t editedTime = 0;
    std::string title = "";
    bool rawOriginal = false; // the original is a camera raw file
    // Shotwell's own turn and crop, which it keeps in the database rather than in the file.
    PictureEdit edit = {};
};

} // namespace zeb
