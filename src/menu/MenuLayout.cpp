/*
 * Chooses which items of one menu level are shown. It drops hidden and left-out items, and any
 * separator that would no longer sit between two shown items.
 */
#include "menu/MenuLayout.h"

#include "menu/ContainerItemTable.h"

namespace zeb {
namespace {

bool isLeftOut(const MenuItem& item, const HiddenMenuItems::Map& hidden) {
    if (item.identifier && HiddenMenuItems::isHidden(hidden, *item.identifier)) {
        return true;
    }
    // Only container items are checked against the table, so a core item with a matching
    // identifier stays.
    return item.type == MenuItemType::container && ContainerItemTable::isLeftOut(item.identifierOrEmpty());
}

} // namespace

std::vector<const MenuItem*> MenuLayout::visibleItems(const std::vector<MenuItem>& items,
                                                      const HiddenMenuItems::Map& hidden) {
    std::vector<const MenuItem*> visible;
    const MenuItem* pendingSeparator = nullptr;
    for (const auto& item : items) {
        if (isLeftOut(item, hidden)) {
            continue;
        }
        // A separator is only remembered here and is emitted just before the next shown item. As a
        // result, trailing separators vanish, a run of separators keeps only its last, and a
        // separator before any shown item is dropped. For example, sep, A, sep, sep, B, sep gives
        // A, sep, B.
        if (item.type == MenuItemType::separator) {
            pendingSeparator = visible.empty() ? nullptr : &item;
            continue;
        }
        if (pendingSeparator) {
            visible.push_back(pendingSeparator);
            pendingSeparator = nullptr;
        }
        visible.push_back(&item);
    }
    return visible;
}

} // namespace zeb
