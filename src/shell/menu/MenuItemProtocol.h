#pragma once

#include "menu/MenuItem.h"

#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace zeb {

// The wrapper behind one entry of the menu bar. The GTK menu item owns its wrapper, so
// wrappers live as long as the menu.
class MenuItemProtocol {
public:
    using Completion = std::function<void(bool changed)>;

    virtual ~MenuItemProtocol() = default;
    virtual GtkWidget* menuItem() const = 0;
    virtual const MenuItem& descriptor() const = 0;
    // Brings title and enabled state up to date, then calls the completion (when given) with
    // whether something changed.
    virtual void refreshProperties(Completion completion) = 0;

    // Hands the wrapper to its menu item.
    static MenuItemProtocol* attach(std::unique_ptr<MenuItemProtocol> wrapper);
    // The wrapper of a menu item; none for separators and foreign items.
    static MenuItemProtocol* of(GtkWidget* menuItem);
};

} // namespace zeb
