#pragma once

#include <string>

namespace zeb {

// The temporary folder's transfer items (downloads, unpacked archives, upload bodies) that a
// run which ended early left behind. Caches kept there (text images, renditions) stay.
class TemporaryLeftovers {
public:
    // Whether the name is one the transfers give their items: a UUID (with or without an
    // extension), "download-…" or "upload-…".
    static bool isTransferItem(const std::string& fileName);
    // Removes the transfer items directly in the folder; run at start, before any transfer.
    static void remove(const std::string& folder);
};

} // namespace zeb
