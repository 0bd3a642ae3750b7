/*
 * Carries out the application menu's fixed actions with GTK and WebKit: the about box, the update
 * check, minimizing, quitting and the editing commands. perform maps each action to one helper or
 * notification. Editing commands go to the web view that has the keyboard focus, or to the
 * editor's own view when none does. Hiding others, showing all, services and none do nothing here.
 */
#include "shell/menu/ContainerActions.h"

#include "core/Bundle.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "shell/app/CloseManager.h"
#include "shell/webview/WebviewManager.h"
#include "shell/app/Window.h"

#include <webkit2/webkit2.h>

namespace zeb {

void ContainerActions::perform(ContainerAction action) {
    switch (action) {
    case ContainerAction::about:
        return showAboutDialog();
    case ContainerAction::checkForUpdates:
        // Only posts the notification; whatever observes it does the update check.
        return NotificationCenter::defaultCenter().post(notification_names::menuUpdateClicked);
    case ContainerAction::hide:
    case ContainerAction::minimize:
        // There is no separate hide, so hiding iconifies the windows too.
        return minimizeAllWindows();
    case ContainerAction::quit:
        // The close manager decides whether and when the program ends.
        return CloseManager::shared().requestTermination();
    case ContainerAction::undo:
        return runEditingCommand(WEBKIT_EDITING_COMMAND_UNDO);
    case ContainerAction::redo:
        return runEditingCommand(WEBKIT_EDITING_COMMAND_REDO);
    case ContainerAction::cut:
        return runEditingCommand(WEBKIT_EDITING_COMMAND_CUT);
    case ContainerAction::copy:
        return runEditingCommand(WEBKIT_EDITING_COMMAND_COPY);
    case ContainerAction::paste:
        return runEditingCommand(WEBKIT_EDITING_COMMAND_PASTE);
    case ContainerAction::selectAll:
        return runEditingCommand(WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case ContainerAction::hideOthers:
    case ContainerAction::showAll:
    case ContainerAction::services:
    case ContainerAction::none:
        break;
    }
}

void ContainerActions::showAboutDialog() {
    const auto& bundle = Bundle::main();
    auto version = bundle.infoString("CFBundleShortVersionString");
    auto build = bundle.infoString("CFBundleVersion");
    if (!build.empty()) {
        // For example, version 1.4 and build 212 read "1.4 (212)"; an empty build leaves the short
        // version alone.
        version += " (" + build + ")";
    }
    GdkPixbuf* icon = nullptr;
    if (auto path = bundle.pathForResource("AppIcon", "png")) {
        // Scaled to 128 by 128; a failed load leaves icon null, and the dialog then shows no logo.
        icon = gdk_pixbuf_new_from_file_at_size(path->c_str(), 128, 128, nullptr);
    }
    Window* main = Window::mainWindow();
    // Without a main window the dialog has no parent.
    gtk_show_about_dialog(main ? GTK_WINDOW(main->widget()) : nullptr, "program-name",
                          bundle.infoString("CFBundleName").c_str(), "version", version.c_str(), "logo", icon,
                          nullptr);
    if (icon) {
        // The dialog holds its own reference through its logo property, so this one can be
        // dropped.
        g_object_unref(icon);
    }
}

void ContainerActions::minimizeAllWindows() {
    // The list does not hold references to the windows, so only the list itself is freed.
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        // Popup windows such as the HUD, and hidden windows, are skipped.
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL) {
            gtk_window_iconify(window);
        }
    }
    g_list_free(windows);
}

void ContainerActions::runEditingCommand(const char* command) {
    if (WebKitWebView* view = focusedWebView()) {
        webkit_web_view_execute_editing_command(view, command);
    }
}

WebKitWebView* ContainerActions::focusedWebView() {
    GList* windows = gtk_window_list_toplevels();
    WebKitWebView* focused = nullptr;
    // Stops at the first active window whose focus widget is a web view.
    for (GList* item = windows; item && !focused; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        GtkWidget* widget = gtk_window_is_active(window) ? gtk_window_get_focus(window) : nullptr;
        if (widget && WEBKIT_IS_WEB_VIEW(widget)) {
            focused = WEBKIT_WEB_VIEW(widget);
        }
    }
    g_list_free(windows);
    // Falls back to the editor's view from WebviewManager.
    return focused ? focused : WebviewManager::shared()->webview();
}

} // namespace zeb
