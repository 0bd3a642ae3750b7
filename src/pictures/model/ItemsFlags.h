#pragma once

namespace zeb {

// The flags of one slice of a folder listing.
struct ItemsFlags {
    int sliceCount = 1; // 1-based
    bool isLast = false;
    bool wasAborted = false;
};

} // namespace zeb
