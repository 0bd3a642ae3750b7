#pragma once

#include "bridge/Error.h"
#include "menu/MenuItem.h"

#include <string>
#include <vector>

namespace zeb {

class Bundle;

// The menu description: the top-level menus in bar order, from the bundle's "menu.json".
class MenuDescription {
public:
    static Result<std::vector<MenuItem>> decode(const std::string& text);
    // Stops the program with "Error loading menu: …" when the document is missing or broken.
    static std::vector<MenuItem> load(const Bundle& bundle);
};

} // namespace zeb
