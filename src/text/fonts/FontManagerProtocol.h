#pragma once

#include "text/fonts/FontDescriptor.h"

#include <vector>

namespace zeb {

// The catalogue of fonts the editor may use.
class FontManagerProtocol {
public:
    virtual ~FontManagerProtocol() = default;
    // Every font once, in no particular order.
    virtual std::vector<FontDescriptor> availableFonts() = 0;
};

} // namespace zeb
