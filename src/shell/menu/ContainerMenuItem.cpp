/*
 * Builds a fixed application menu item. Its title and action come from ContainerItemTable by the
 * descriptor's identifier, and activating it calls ContainerActions::perform.
 */
#include "shell/menu/ContainerMenuItem.h"

#include "shell/menu/ContainerActions.h"

#include <gtk/gtk.h>

namespace zeb {

ContainerMenuItem::ContainerMenuItem(MenuItem descriptor, const Bundle& bundle)
    : descriptor_(std::move(descriptor)), action_(ContainerItemTable::entry(descriptor_.identifierOrEmpty()).action) {
    menuItem_ = gtk_menu_item_new_with_label(ContainerItemTable::title(descriptor_.identifierOrEmpty(), bundle).c_str());
    // A submenu item only opens its submenu, so it gets no handler.
    if (descriptor_.submenu) {
        return;
    }
    if (action_ == ContainerAction::none) {
        gtk_widget_set_sensitive(menuItem_, FALSE); // nothing would happen
        return;
    }
    g_signal_connect(menuItem_, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer action) {
                         ContainerActions::perform(static_cast<ContainerAction>(GPOINTER_TO_INT(action)));
                     }),
                     GINT_TO_POINTER(static_cast<int>(action_)));
}

void ContainerMenuItem::refreshProperties(Completion completion) {
    if (completion) {
        // Nothing about this item can change, so it always reports false.
        completion(false);
    }
}

} // namespace zeb
