/*
 * Shows fatal errors as a modal GTK error dialog once install() has registered show() as the
 * presenter.
 */
#include "shell/panels/FatalErrorDialog.h"

#include "core/Bundle.h"
#include "core/FatalError.h"
#include "core/queues/MainQueue.h"

#include <gtk/gtk.h>

namespace zeb {

void FatalErrorDialog::install() {
    setFatalErrorPresenter(&FatalErrorDialog::show);
}

void FatalErrorDialog::show(const std::string& message) {
    if (!MainQueue::isMainThread()) {
        return;
    }
    auto name = Bundle::main().infoString("CFBundleName");
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                                               "%s cannot continue", name.empty() ? "zeb-desktop" : name.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    gtk_window_set_role(GTK_WINDOW(dialog), "fatal-error");
    gtk_window_set_title(GTK_WINDOW(dialog), name.c_str());
    // Blocks until the user closes the dialog.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

} // namespace zeb
