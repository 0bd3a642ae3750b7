/*
 * Stores each wrapper as data on its GTK widget under one key, so finalizing the widget deletes
 * the wrapper and any widget can be mapped back to it.
 */
#include "shell/menu/MenuItemProtocol.h"

#include <gtk/gtk.h>

namespace zeb {
namespace {

constexpr const char* kWrapperKey = "zeb-menu-item";

} // namespace

MenuItemProtocol* MenuItemProtocol::attach(std::unique_ptr<MenuItemProtocol> wrapper) {
    auto* raw = wrapper.release();
    g_object_set_data_full(G_OBJECT(raw->menuItem()), kWrapperKey, raw,
                           [](gpointer data) { delete static_cast<MenuItemProtocol*>(data); });
    return raw;
}

MenuItemProtocol* MenuItemProtocol::of(GtkWidget* menuItem) {
    return static_cast<MenuItemProtocol*>(g_object_get_data(G_OBJECT(menuItem), kWrapperKey));
}

} // namespace zeb
