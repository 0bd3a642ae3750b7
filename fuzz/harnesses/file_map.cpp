// The file map of an update or a bundle: JSON from the content server or a database. What
// decodes must encode and decode to the same map.
#include "updates/RDWFilemap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto filemap = zeb::RDWFilemap::decode(std::string(reinterpret_cast<const char*>(data), size));
    if (filemap) {
        auto again = zeb::RDWFilemap::decode(filemap->encode());
        if (!again || again->ts != filemap->ts || again->entries() != filemap->entries()) {
            std::abort();
        }
    }
    return 0;
}
