#pragma once

#include "core/JSScriptHandler.h"
#include "core/NotificationCenter.h"
#include "menu/HiddenMenuItems.h"
#include "menu/MenuItem.h"

#include <memory>
#include <optional>
#include <vector>

typedef struct _GtkAccelGroup GtkAccelGroup;
typedef struct _GtkWidget GtkWidget;

namespace zeb {

class CoreMenuItem;
class MenuAccelerators;
class Window;

// Builds the menu bar of the main window from the menu description once the editor's page is
// ready, sends the choice of an editor item to the page, and asks the page for the titles and
// states of a submenu's editor items whenever it opens.
class MenuController {
public:
    MenuController(std::weak_ptr<JSScriptHandler> evaluator, Window& window);
    ~MenuController();
    MenuController(const MenuController&) = delete;
    MenuController& operator=(const MenuController&) = delete;

    // Builds the bar once; later calls do nothing.
    void createMenu();
    bool menuCreated() const { return menuCreated_; }
    GtkWidget* menuBar() const { return menuBar_; }

    void coreMenuAction(const CoreMenuItem& item);
    // Refreshes the editor items of a menu that is about to show, with one script.
    void menuNeedsUpdate(GtkWidget* menu);

private:
    const std::vector<MenuItem>& menuDescription();
    void addItems(GtkWidget* menu, const std::vector<MenuItem>& items);
    GtkWidget* makeItem(const MenuItem& item);
    GtkWidget* makeSubmenu();

    std::weak_ptr<JSScriptHandler> evaluator_;
    Window& window_;
    HiddenMenuItems::Map hiddenDict_;
    std::optional<std::vector<MenuItem>> menuDescription_;
    bool menuCreated_ = false;
    GtkWidget* menuBar_ = nullptr;
    GtkAccelGroup* accelGroup_ = nullptr;
    std::unique_ptr<MenuAccelerators> accelerators_;
    ScopedObservation pageReadyObservation_;
};

} // namespace zeb
