/*
 * Builds each application window as a header bar over a vertical box whose content is an overlay.
 * All live windows are kept in a list in creation order, so the first one is the main window. A
 * shield on the overlay, hidden unless deactivation is simulated, dims the content and takes its
 * input; the menu bar follows the same state.
 */
#include "shell/app/Window.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace zeb {
namespace {

// The constructor adds entries and the destructor removes them.
std::vector<Window*>& windows() {
    static std::vector<Window*> list;
    return list;
}

// Returning TRUE ends the event here, so nothing under the shield sees it.
gboolean swallowEvent(GtkWidget*, GdkEvent*, gpointer) {
    return TRUE;
}

gboolean drawDimmed(GtkWidget* widget, cairo_t* cairo, gpointer) {
    cairo_set_source_rgba(cairo, 0.5, 0.5, 0.5, 0.25);
    cairo_paint(cairo);
    // Returning FALSE lets GTK go on drawing after the grey wash.
    return FALSE;
}

} // namespace

Window::Window(GtkApplication* application) {
    window_ = gtk_application_window_new(application);
    headerBar_ = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(headerBar_), TRUE);
    gtk_window_set_titlebar(GTK_WINDOW(window_), headerBar_);
    container_ = gtk_overlay_new();
    layout_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Packed at the end, so a menu bar packed at the start later sits above it.
    gtk_box_pack_end(GTK_BOX(layout_), container_, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), layout_);

    // Lies over the content while the window is deactivated and takes every click and key.
    shield_ = gtk_event_box_new();
    gtk_widget_set_app_paintable(shield_, TRUE);
    // Keeps gtk_widget_show_all on the window from revealing the shield; only
    // setSimulateDeactivation shows it.
    gtk_widget_set_no_show_all(shield_, TRUE);
    gtk_widget_add_events(shield_, GDK_ALL_EVENTS_MASK);
    g_signal_connect(shield_, "event", G_CALLBACK(swallowEvent), nullptr);
    g_signal_connect(shield_, "draw", G_CALLBACK(drawDimmed), nullptr);
    gtk_overlay_add_overlay(GTK_OVERLAY(container_), shield_);
    windows().push_back(this);
}

Window::~Window() {
    auto& list = windows();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Window* Window::mainWindow() {
    return windows().empty() ? nullptr : windows().front();
}

std::vector<Window*> Window::all() {
    // Returns a copy, so callers may create or destroy windows while walking it.
    return windows();
}

void Window::setSimulateDeactivation(bool deactivated) {
    simulateDeactivation_ = deactivated;
    gtk_window_set_accept_focus(GTK_WINDOW(window_), !deactivated);
    gtk_widget_set_visible(shield_, deactivated);
    if (menuBar_) {
        gtk_widget_set_sensitive(menuBar_, !deactivated);
    }
    gtk_widget_queue_draw(window_);
}

void Window::setMenuBar(GtkWidget* menuBar) {
    menuBar_ = menuBar;
    gtk_box_pack_start(GTK_BOX(layout_), menuBar, FALSE, FALSE, 0);
    // A menu bar set while the window is deactivated starts insensitive.
    gtk_widget_set_sensitive(menuBar, !simulateDeactivation_);
    gtk_widget_show_all(menuBar);
}

} // namespace zeb
