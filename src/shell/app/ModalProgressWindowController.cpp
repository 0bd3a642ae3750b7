/*
 * Shows one modal progress panel at a time: a dialog window with the application icon and a
 * wrapping text. show, hide and current all act on one static owner. show destroys any earlier
 * panel first, and hide or the window's close button destroys the current one through its
 * destructor. The panel is attached to the main window when one exists.
 */
#include "shell/app/ModalProgressWindowController.h"

#include "core/Bundle.h"
#include "shell/app/Window.h"

#include <gtk/gtk.h>

#include <memory>

namespace zeb {
namespace {

constexpr int kWidth = 500;
constexpr int kHeight = 200;

// A function-local static, created on first use, owns the single panel; resetting it runs the
// destructor, which destroys the GTK window.
std::unique_ptr<ModalProgressWindowController>& currentPanel() {
    static std::unique_ptr<ModalProgressWindowController> panel;
    return panel;
}

} // namespace

void ModalProgressWindowController::show(const std::string& text) {
    // The old panel is destroyed before the new one is built, so two panels never exist together.
    hide();
    currentPanel().reset(new ModalProgressWindowController(text));
}

void ModalProgressWindowController::hide() {
    currentPanel().reset();
}

ModalProgressWindowController* ModalProgressWindowController::current() {
    return currentPanel().get();
}

ModalProgressWindowController::ModalProgressWindowController(const std::string& text) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_role(GTK_WINDOW(window_), "progress-panel");
    gtk_window_set_title(GTK_WINDOW(window_), Bundle::main().infoString("CFBundleName").c_str());
    gtk_widget_set_size_request(window_, kWidth, kHeight);
    gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, kHeight);
    // Centring on the parent relies on the transient parent set below; without a main window the
    // panel still shows, but unattached and not modal.
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER_ON_PARENT);
    // Only a title bar and a close button.
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
    // Closing it with its button only hides the panel; the editor decides when it is done.
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         // Returning TRUE stops GTK's default destroy; the controller's destructor
                         // destroys the window instead.
                         ModalProgressWindowController::hide();
                         return TRUE;
                     }),
                     nullptr);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 18);
    gtk_container_set_border_width(GTK_CONTAINER(box), 24);
    auto icon = Bundle::main().pathForResource("AppIcon", "png");
    // Without the icon resource the image stays empty and the layout keeps its slot.
    iconView_ = icon ? gtk_image_new_from_file(icon->c_str()) : gtk_image_new();
    textLabel_ = gtk_label_new(text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(textLabel_), TRUE);
    gtk_label_set_xalign(GTK_LABEL(textLabel_), 0);
    gtk_box_pack_start(GTK_BOX(box), iconView_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), textLabel_, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);

    // Document-modal on the first application window.
    if (Window* main = Window::mainWindow()) {
        gtk_window_set_transient_for(GTK_WINDOW(window_), GTK_WINDOW(main->widget()));
        gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
        // If the main window is destroyed first, GTK destroys this panel's window along with it.
        gtk_window_set_destroy_with_parent(GTK_WINDOW(window_), TRUE);
    }
    gtk_widget_show_all(window_);
}

ModalProgressWindowController::~ModalProgressWindowController() {
    gtk_widget_destroy(window_);
}

} // namespace zeb
