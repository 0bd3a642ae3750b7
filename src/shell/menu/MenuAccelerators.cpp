/*
 * Turns a menu item's key equivalent into a GTK accelerator. The shortcut is translated, then its
 * character or key name becomes a GDK keyval and its modifier bits become GDK masks. The shortcut
 * is shown on the item's accel label whenever there is one. A real "activate" binding is added to
 * the shared accel group only when the shortcut is bindable and the application has no action on
 * it already.
 */
#include "shell/menu/MenuAccelerators.h"

#include "core/Log.h"
#include "menu/KeyEquivalent.h"

#include <gtk/gtk.h>

#include <utility>

namespace zeb {
namespace {

// Maps the shortcut's modifier bits one by one onto GDK masks and drops bits outside the four
// listed, so Shortcut::shift | Shortcut::control gives GDK_SHIFT_MASK | GDK_CONTROL_MASK.
GdkModifierType gdkModifiers(unsigned modifiers) {
    const std::pair<unsigned, GdkModifierType> flags[] = {{Shortcut::shift, GDK_SHIFT_MASK},
                                                          {Shortcut::control, GDK_CONTROL_MASK},
                                                          {Shortcut::alt, GDK_MOD1_MASK},
                                                          {Shortcut::super, GDK_SUPER_MASK}};
    unsigned mask = 0;
    for (const auto& [flag, gdkFlag] : flags) {
        if (modifiers & flag) {
            mask |= gdkFlag;
        }
    }
    return static_cast<GdkModifierType>(mask);
}

// A character takes precedence over the named key; a name GDK does not know comes back as
// GDK_KEY_VoidSymbol, which install rejects.
guint keyval(const Shortcut& shortcut) {
    return shortcut.character ? gdk_unicode_to_keyval(shortcut.character)
                              : gdk_keyval_from_name(shortcut.namedKey.c_str());
}

} // namespace

MenuAccelerators::MenuAccelerators(GtkAccelGroup* group, GtkApplication* application)
    : group_(group), application_(application) {}

void MenuAccelerators::install(GtkWidget* menuItem, const MenuItem& descriptor) {
    if (!descriptor.keyEquivalent || descriptor.keyEquivalent->empty()) {
        return;
    }
    auto shortcut = KeyEquivalent::translate(*descriptor.keyEquivalent, descriptor.modifiers());
    guint key = shortcut ? keyval(*shortcut) : 0;
    // A failed translation gives key 0, and both that and an unknown key name stop here before any
    // label is touched.
    if (!key || key == GDK_KEY_VoidSymbol) {
        ZLOG_WARNING("Menu item \"{}\" has a key equivalent that is no key", descriptor.identifierOrEmpty());
        return;
    }
    GdkModifierType modifiers = gdkModifiers(shortcut->modifiers);
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(menuItem)); GTK_IS_ACCEL_LABEL(label)) {
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
    }
    if (!shortcut->isBindable()) {
        return;
    }
    gchar* name = gtk_accelerator_name(key, modifiers);
    gchar** owners = application_ ? gtk_application_get_actions_for_accel(application_, name) : nullptr;
    bool ownedByApplication = owners && owners[0];
    g_strfreev(owners);
    if (shortcut->likelyTakenByDesktop()) {
        ZLOG_WARNING("The shortcut {} of menu item \"{}\" is likely taken by the desktop", name,
                     descriptor.identifierOrEmpty());
    }
    g_free(name);
    // The application's own binding (Ctrl+Q for quitting) already does what the item does.
    if (!ownedByApplication) {
        gtk_widget_add_accelerator(menuItem, "activate", group_, key, modifiers, GTK_ACCEL_VISIBLE);
    } else if (descriptor.type == MenuItemType::core) {
        ZLOG_WARNING("The shortcut of menu item \"{}\" is the application's own; it only shows",
                     descriptor.identifierOrEmpty());
    }
}

} // namespace zeb
