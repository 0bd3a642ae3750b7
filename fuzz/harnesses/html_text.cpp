// The HTML text importer: rich text the page hands over for rendering.
#include "text/HTMLTextImporter.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zeb::HTMLTextImporter::import(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
