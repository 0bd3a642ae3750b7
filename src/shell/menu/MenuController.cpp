/*
 * Builds the main window's GTK menu bar once the page reports it is initialized. The description
 * is loaded on first use, filtered by the hidden-items map and turned into widgets recursively.
 * Each non-separator item gets a wrapper owned by its widget, plus its accelerator. Editor items
 * are refreshed from the page with one script per menu, once when the menu is built and again each
 * time a submenu shows. Choosing an editor item evaluates the page's action script for its
 * identifier.
 */
#include "shell/menu/MenuController.h"

#include "core/Bundle.h"
#include "core/Log.h"
#include "core/NotificationNames.h"
#include "menu/MenuDescription.h"
#include "menu/MenuLayout.h"
#include "menu/MenuScripts.h"
#include "shell/menu/ContainerMenuItem.h"
#include "shell/menu/CoreMenuItem.h"
#include "shell/menu/MenuAccelerators.h"
#include "shell/app/Window.h"

#include <gtk/gtk.h>

namespace zeb {
namespace {

// Collects the direct children of one menu whose wrapper is an editor item; the static_cast relies
// on makeItem giving every core item a CoreMenuItem, and separators have no wrapper and are
// skipped.
std::vector<CoreMenuItem*> editorItemsOf(GtkWidget* menu) {
    std::vector<CoreMenuItem*> items;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* child = children; child; child = child->next) {
        auto* wrapper = MenuItemProtocol::of(GTK_WIDGET(child->data));
        if (wrapper && wrapper->descriptor().type == MenuItemType::core) {
            items.push_back(static_cast<CoreMenuItem*>(wrapper));
        }
    }
    g_list_free(children);
    return items;
}

} // namespace

MenuController::MenuController(std::weak_ptr<JSScriptHandler> evaluator, Window& window)
    : evaluator_(std::move(evaluator)), window_(window), hiddenDict_(HiddenMenuItems::load(Bundle::main())) {
    auto& center = NotificationCenter::defaultCenter();
    // The observation is delivered on the main queue and ends with this controller; repeated
    // initialization notices reach createMenu, which ignores all but the first.
    pageReadyObservation_ = ScopedObservation(
        center, center.addObserver(notification_names::webViewDidCompleteInitialization,
                                   NotificationCenter::Delivery::mainQueue, [this](const Notification&) { createMenu(); }));
}

MenuController::~MenuController() {
    if (accelGroup_) {
        g_object_unref(accelGroup_);
    }
}

const std::vector<MenuItem>& MenuController::menuDescription() {
    if (!menuDescription_) {
        menuDescription_ = MenuDescription::load(Bundle::main());
    }
    return *menuDescription_;
}

void MenuController::createMenu() {
    if (menuCreated_) {
        return;
    }
    const auto& description = menuDescription();
    accelGroup_ = gtk_accel_group_new();
    GtkWindow* window = GTK_WINDOW(window_.widget());
    gtk_window_add_accel_group(window, accelGroup_);
    // The accelerator helper must exist before addItems runs, since makeItem installs every item's
    // shortcut through it.
    accelerators_ = std::make_unique<MenuAccelerators>(accelGroup_, gtk_window_get_application(window));
    menuBar_ = gtk_menu_bar_new();
    addItems(menuBar_, description);
    window_.setMenuBar(menuBar_);
    menuCreated_ = true;
}

void MenuController::addItems(GtkWidget* menu, const std::vector<MenuItem>& items) {
    for (const MenuItem* item : MenuLayout::visibleItems(items, hiddenDict_)) {
        GtkWidget* widget = makeItem(*item);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
        // The submenu is attached before it is filled; the recursive call then refreshes that
        // submenu's own editor items with its own script.
        if (item->submenu) {
            GtkWidget* submenu = makeSubmenu();
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
            addItems(submenu, *item->submenu);
        }
    }
    // Editor items take their first titles and states from the page, one script per menu.
    CoreMenuItem::refresh(editorItemsOf(menu), evaluator_, nullptr);
}

GtkWidget* MenuController::makeItem(const MenuItem& item) {
    if (item.type == MenuItemType::separator) {
        return gtk_separator_menu_item_new();
    }
    std::unique_ptr<MenuItemProtocol> wrapper;
    if (item.type == MenuItemType::core) {
        wrapper = std::make_unique<CoreMenuItem>(item, evaluator_,
                                                 [this](const CoreMenuItem& chosen) { coreMenuAction(chosen); });
    } else {
        wrapper = std::make_unique<ContainerMenuItem>(item, Bundle::main());
    }
    // attach hands the wrapper to the widget, so the wrapper is deleted with the widget and not by
    // this controller.
    GtkWidget* widget = MenuItemProtocol::attach(std::move(wrapper))->menuItem();
    accelerators_->install(widget, item);
    return widget;
}

GtkWidget* MenuController::makeSubmenu() {
    GtkWidget* submenu = gtk_menu_new();
    // The unary plus turns the captureless lambda into the plain function pointer G_CALLBACK
    // needs; the controller travels as the signal's user data.
    g_signal_connect(submenu, "show", G_CALLBACK(+[](GtkWidget* menu, gpointer self) {
                         static_cast<MenuController*>(self)->menuNeedsUpdate(menu);
                     }),
                     this);
    return submenu;
}

void MenuController::coreMenuAction(const CoreMenuItem& item) {
    if (auto page = evaluator_.lock()) {
        page->evaluateScript(MenuScripts::action(item.descriptor().identifierOrEmpty()), nullptr);
    }
}

void MenuController::menuNeedsUpdate(GtkWidget* menu) {
    // Only a change queues a resize, so a menu whose titles and states are already current is not
    // laid out again.
    CoreMenuItem::refresh(editorItemsOf(menu), evaluator_, [menu](bool changed) {
        if (changed) {
            gtk_widget_queue_resize(menu);
        }
    });
}

} // namespace zeb
