// Bookmark files of added folders, read back from the profile. What parses must serialize
// and parse to the same bookmark.
#include "pictures/bookmarks/FolderBookmark.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bookmark = zeb::FolderBookmark::parse(std::string(reinterpret_cast<const char*>(data), size));
    if (bookmark) {
        auto again = zeb::FolderBookmark::parse(bookmark->serialized());
        if (!again || again->serialized() != bookmark->serialized()) {
            std::abort();
        }
    }
    return 0;
}
