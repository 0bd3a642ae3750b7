#pragma once

#include "menu/HiddenMenuItems.h"
#include "menu/MenuItem.h"

#include <vector>

namespace zeb {

// Which items of one menu level are shown.
class MenuLayout {
public:
    // Leaves out hidden items (with their submenus) and application items that mean nothing on
    // this desktop, then the separators that no longer separate anything: leading, trailing
    // and repeated ones.
    static std::vector<const MenuItem*> visibleItems(const std::vector<MenuItem>& items,
                                                     const HiddenMenuItems::Map& hidden);
};

} // namespace zeb
