/*
 * Shows the self-update's dialogs with GTK. Every message dialog comes from messageWindow, which
 * wraps the caller's response handler so it runs at most once; the dialog destroys itself on any
 * response. offer, tell and offerRestart only add buttons mapped to the Response values and show
 * the dialog without waiting. The progress window is the only state kept. showProgress creates it
 * on first use, and hideProgress, also run by the destructor, destroys it so the next call builds
 * a fresh one.
 */
#include "shell/panels/SoftwareUpdateWindows.h"

#include "core/Bundle.h"
#include "shell/panels/Dialogs.h"

#include <gtk/gtk.h>

#include <memory>

namespace zeb {

namespace {

// Positive custom response ids stay distinct from GTK's own negative ones, such as the delete
// event.
enum Response { installResponse = 1, laterResponse = 2, skipResponse = 3 };

std::string applicationName() {
    auto name = Bundle::main().infoString("CFBundleDisplayName");
    return name.empty() ? Bundle::main().infoString("CFBundleName") : name;
}

// A message window that reports its button once and closes itself.
GtkWidget* messageWindow(const std::string& title, const std::string& text, std::function<void(int)> responded) {
    // With no key window the parent is null, and the dialog stands alone.
    GtkWidget* dialog = gtk_message_dialog_new(Dialogs::keyWindow(), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_NONE, "%s", title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    auto* handler = new std::function<void(int)>(std::move(responded));
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                              auto& handler = *static_cast<std::function<void(int)>*>(data);
                              // Moving the handler out and clearing it before the widget is
                              // destroyed means a second response finds an empty handler. A null
                              // handler, as tell() passes, is skipped.
                              auto call = std::move(handler);
                              handler = nullptr;
                              gtk_widget_destroy(GTK_WIDGET(self));
                              if (call) call(response);
                          }),
                          handler, +[](gpointer data, GClosure*) { delete static_cast<std::function<void(int)>*>(data); },
                          GConnectFlags(0));
    return dialog;
}

} // namespace

SoftwareUpdateWindows::~SoftwareUpdateWindows() {
    hideProgress();
}

void SoftwareUpdateWindows::offer(const AppcastItem& item, const std::string& installedVersion,
                                  std::function<void(Choice)> chosen) {
    auto title = "A new version of " + applicationName() + " is available";
    auto text = "Version " + item.version + " is available; you have version " + installedVersion +
                ". Do you want to install it now?";
    // Any response other than Install or Skip, including closing the window (GTK's delete event),
    // is read as Later.
    GtkWidget* dialog = messageWindow(title, text, [chosen](int response) {
        chosen(response == installResponse ? Choice::install
               : response == skipResponse  ? Choice::skip
                                           : Choice::later);
    });
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Skip This Version", skipResponse, "Later", laterResponse, "Install",
                           installResponse, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), installResponse);
    gtk_widget_set_name(dialog, "software-update-offer");
    gtk_widget_show_all(dialog);
}

void SoftwareUpdateWindows::showProgress(double fraction) {
    // The window is built only on the first call after construction or after hideProgress. Later
    // calls only move the bar; for example, 0.25 shows a quarter filled along with its percentage
    // text.
    if (!progressWindow_) {
        progressWindow_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(progressWindow_), ("Downloading " + applicationName()).c_str());
        gtk_window_set_role(GTK_WINDOW(progressWindow_), "software-update-progress");
        gtk_window_set_transient_for(GTK_WINDOW(progressWindow_), Dialogs::keyWindow());
        // No close button is offered; hideProgress is what removes the window.
        gtk_window_set_deletable(GTK_WINDOW(progressWindow_), FALSE);
        gtk_window_set_default_size(GTK_WINDOW(progressWindow_), 360, -1);
        gtk_container_set_border_width(GTK_CONTAINER(progressWindow_), 18);
        progressBar_ = gtk_progress_bar_new();
        gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(progressBar_), TRUE);
        gtk_container_add(GTK_CONTAINER(progressWindow_), progressBar_);
        gtk_widget_show_all(progressWindow_);
    }
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progressBar_), fraction);
}

void SoftwareUpdateWindows::hideProgress() {
    if (progressWindow_) {
        gtk_widget_destroy(progressWindow_);
        progressWindow_ = nullptr;
        // Both pointers are cleared together because the bar is destroyed with its window.
        progressBar_ = nullptr;
    }
}

void SoftwareUpdateWindows::tell(const std::string& message) {
    GtkWidget* dialog = messageWindow(applicationName(), message, nullptr);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
    gtk_widget_set_name(dialog, "software-update-message");
    gtk_widget_show_all(dialog);
}

void SoftwareUpdateWindows::offerRestart(std::function<void()> restart) {
    GtkWidget* dialog = messageWindow("The new version is installed",
                                      "Restart " + applicationName() + " now to use it?",
                                      [restart](int response) {
                                          // Only the Restart button, which reuses installResponse,
                                          // runs the restart; Later or closing the window does
                                          // nothing.
                                          if (response == installResponse) restart();
                                      });
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Later", laterResponse, "Restart", installResponse, nullptr);
    gtk_widget_show_all(dialog);
}

} // namespace zeb
