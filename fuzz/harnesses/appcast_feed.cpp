// The update feed: an RSS document from the network.
#include "updates/AppcastParser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto items = zeb::AppcastParser::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (items) {
        for (const auto& item : *items) {
            zeb::AppcastParser::isComplete(item);
        }
    }
    return 0;
}
