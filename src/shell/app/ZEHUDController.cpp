/*
 * Runs one shared translucent popup that shows a short text centred over the main window and hides
 * itself after a delay. The constructor builds the window, its rounded dark style and a wrapping,
 * centred label once. show sets the text, moves the window over the main window's visible area,
 * shows it and schedules a hide. The controller is created on first use and never destroyed.
 */
#include "shell/app/ZEHUDController.h"

#include "core/queues/MainQueue.h"
#include "shell/app/Window.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace zeb {
namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 72;
constexpr const char* kStyle =
    "window.zeb-hud { background: transparent; }"
    ".zeb-hud-view { background: #404040; border-radius: 6px; color: white; padding: 12px 18px; font-size: 15px; }";

} // namespace

ZEHUDController& ZEHUDController::shared() {
    // Never deleted, so the hide timers that capture this stay valid.
    static auto* controller = new ZEHUDController;
    return *controller;
}

ZEHUDController::ZEHUDController() {
    // A popup window never takes the keyboard focus from the window behind it.
    window_ = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_title(GTK_WINDOW(window_), "HUD");
    gtk_window_set_role(GTK_WINDOW(window_), "hud");
    gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, kHeight);
    gtk_widget_set_opacity(window_, 0.85);
    GdkScreen* screen = gtk_widget_get_screen(window_);
    // An RGBA visual lets the transparent window background around the rounded view show what lies
    // behind; without one, the default visual is kept.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
        gtk_widget_set_visual(window_, visual);
    }
    gtk_widget_set_app_paintable(window_, TRUE);
    GtkCssProvider* style = gtk_css_provider_new();
    // The CSS is built into the program, so no error object is collected.
    gtk_css_provider_load_from_data(style, kStyle, -1, nullptr);
    // The provider covers the whole screen, but its rules match only the zeb-hud classes added
    // below.
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(style),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen keeps its own reference to the provider, so this one can be dropped.
    g_object_unref(style);
    gtk_style_context_add_class(gtk_widget_get_style_context(window_), "zeb-hud");

    GtkWidget* view = gtk_event_box_new();
    gtk_style_context_add_class(gtk_widget_get_style_context(view), "zeb-hud-view");
    label_ = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
    gtk_label_set_justify(GTK_LABEL(label_), GTK_JUSTIFY_CENTER);
    gtk_container_add(GTK_CONTAINER(view), label_);
    gtk_container_add(GTK_CONTAINER(window_), view);
}

void ZEHUDController::show(const std::string& text, double durationSeconds) {
    gtk_label_set_text(GTK_LABEL(label_), text.c_str());
    // Moved before showing, so the window appears in place.
    centerOnMainWindow();
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    // A duration of 0.3 still shows the text for a full second; the hide does not check which text
    // is showing.
    MainQueue::asyncAfter(std::max(minimumSeconds, durationSeconds), [this] { gtk_widget_hide(window_); });
}

bool ZEHUDController::isVisible() const {
    return gtk_widget_get_visible(window_);
}

// The window as the user sees it reaches from the top of its title bar to the bottom of its
// content; the window's own size leaves the title bar out.
void ZEHUDController::centerOnMainWindow() {
    Window* main = Window::mainWindow();
    GdkWindow* mainWindow = main ? gtk_widget_get_window(main->widget()) : nullptr;
    // Before the main window is realized, the HUD stays where it was.
    if (!mainWindow) {
        return;
    }
    int originX = 0, originY = 0;
    gdk_window_get_origin(mainWindow, &originX, &originY);
    int left = 0, top = 0, right = 0, bottom = 0;
    // The header bar's top-left corner, in window coordinates, gives the left and top edges of the
    // visible window.
    gtk_widget_translate_coordinates(main->headerBar(), main->widget(), 0, 0, &left, &top);
    // The content container's bottom-right corner gives the right and bottom edges.
    gtk_widget_translate_coordinates(main->contentContainer(), main->widget(),
                                     gtk_widget_get_allocated_width(main->contentContainer()),
                                     gtk_widget_get_allocated_height(main->contentContainer()), &right, &bottom);
    int hudWidth = 0, hudHeight = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &hudWidth, &hudHeight);
    // With edges 0, 0, 800, 600 and a 360×72 HUD, the HUD lands at 220, 264 from the main window's
    // origin.
    gtk_window_move(GTK_WINDOW(window_), originX + (left + right) / 2 - hudWidth / 2,
                    originY + (top + bottom) / 2 - hudHeight / 2);
}

} // namespace zeb
