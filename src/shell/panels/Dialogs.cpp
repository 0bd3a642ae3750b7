/*
 * Wraps GTK message dialogs and native file choosers in blocking calls. The exception is
 * showWarningOnKeyWindow, which shows its warning and returns at once. The message dialogs share
 * one builder that gives a title, secondary text and no buttons; each caller adds its own buttons.
 * runSavePanel loops over runSavePanelOnce so that a name typed without the extension still gets
 * the replace question through confirmReplacing. When the user declines, the panel reopens in the
 * same folder.
 */
#include "shell/panels/Dialogs.h"

#include "core/Bundle.h"

#include <gtk/gtk.h>

#include <filesystem>

namespace zeb {
namespace {

std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The texts pass through "%s", so a percent sign in them is printed as typed rather than read as a
// format.
GtkWidget* messageDialog(GtkWindow* parent, GtkMessageType type, const std::string& title,
                         const std::string& message) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE,
                                               "%s", title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    gtk_window_set_role(GTK_WINDOW(dialog), "alert");
    return dialog;
}

} // namespace

// First takes the window that has focus now. With none, it falls back to GTK's most recently
// focused window, which is null when there is none. A default application that is not a GTK one
// gives null.
GtkWindow* Dialogs::keyWindow() {
    GApplication* application = g_application_get_default();
    if (!application || !GTK_IS_APPLICATION(application)) {
        return nullptr;
    }
    for (GList* item = gtk_application_get_windows(GTK_APPLICATION(application)); item; item = item->next) {
        if (gtk_window_is_active(GTK_WINDOW(item->data))) {
            return GTK_WINDOW(item->data);
        }
    }
    return gtk_application_get_active_window(GTK_APPLICATION(application));
}

void Dialogs::showAlert(GtkWindow* parent, const std::string& title, const std::string& message) {
    GtkWidget* dialog = messageDialog(parent, GTK_MESSAGE_WARNING, title, message);
    gtk_dialog_add_button(GTK_DIALOG(dialog), Bundle::main().localizedString("platform.alert.button.ok").c_str(),
                          GTK_RESPONSE_OK);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

bool Dialogs::showConfirm(GtkWindow* parent, const std::string& title, const std::string& message) {
    const auto& bundle = Bundle::main();
    GtkWidget* dialog = messageDialog(parent, GTK_MESSAGE_WARNING, title, message);
    gtk_dialog_add_button(GTK_DIALOG(dialog), bundle.localizedString("platform.alert.button.ok").c_str(),
                          GTK_RESPONSE_OK);
    gtk_dialog_add_button(GTK_DIALOG(dialog), bundle.localizedString("platform.alert.button.cancel").c_str(),
                          GTK_RESPONSE_CANCEL);
    // Any response other than OK, such as closing the dialog, counts as declined.
    bool confirmed = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
    gtk_widget_destroy(dialog);
    return confirmed;
}

bool Dialogs::showWarningOnKeyWindow(const std::string& title, const std::string& message,
                                     const std::string& buttonTitle, std::function<void()> dismissed) {
    GtkWindow* parent = keyWindow();
    if (!parent) {
        return false;
    }
    GtkWidget* dialog = messageDialog(parent, GTK_MESSAGE_WARNING, title, message);
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttonTitle.c_str(), GTK_RESPONSE_OK);
    // The callback is copied to the heap for the signal, and the destroy notify deletes it when
    // the handler's closure is released. The response handler destroys the dialog before running
    // the callback.
    auto* callback = new std::function<void()>(std::move(dismissed));
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkDialog* self, int, gpointer data) {
            gtk_widget_destroy(GTK_WIDGET(self));
            (*static_cast<std::function<void()>*>(data))();
        }),
        callback, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        GConnectFlags(0));
    gtk_widget_show_all(dialog);
    return true;
}

std::vector<std::string> Dialogs::runOpenPanel(GtkWindow* parent, bool allowDirectories, bool allowMultiple,
                                               const std::vector<std::string>& allowedTypes) {
    GtkFileChooserNative* panel = gtk_file_chooser_native_new(
        nullptr, parent,
        allowDirectories ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
        nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(panel), allowMultiple);
    // Filters apply only when picking files; folder selection ignores the types.
    if (!allowDirectories && !allowedTypes.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        for (const auto& type : allowedTypes) {
            // A type with a slash is taken as a MIME type. Any other type is an extension matched
            // in its given case and in upper case, so "jpg" adds "*.jpg" and "*.JPG".
            if (type.find('/') != std::string::npos) {
                gtk_file_filter_add_mime_type(filter, type.c_str());
                continue;
            }
            gchar* upper = g_ascii_strup(type.c_str(), -1);
            gtk_file_filter_add_pattern(filter, ("*." + type).c_str());
            gtk_file_filter_add_pattern(filter, (std::string("*.") + upper).c_str());
            g_free(upper);
        }
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(panel), filter);
    }
    std::vector<std::string> chosen;
    // Any response other than accept, including closing the panel, leaves the result empty.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(panel)) == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(panel));
        for (GSList* item = files; item; item = item->next) {
            chosen.emplace_back(static_cast<char*>(item->data));
        }
        g_slist_free_full(files, g_free);
    }
    g_object_unref(panel);
    return chosen;
}

std::string Dialogs::runSavePanel(GtkWindow* parent, const std::string& title, const std::string& proposedName,
                                  const std::string& extension) {
    std::string folder;
    std::string name = proposedName;
    // The folder starts empty, so the first panel opens wherever GTK chooses. With extension
    // "prj", typing "notes" in /home/u gives "/home/u/notes.prj". If that file exists and the user
    // declines, the panel comes back in /home/u proposing "notes.prj".
    for (;;) {
        std::string chosen = runSavePanelOnce(parent, title, folder, name, extension);
        if (chosen.empty() || chosen.ends_with("." + extension)) {
            return chosen;
        }
        // The panel asked about the name as typed; the file written carries the extension.
        chosen += "." + extension;
        // Declined: the panel comes back where the user was.
        folder = std::filesystem::path(chosen).parent_path().string();
        name = fileName(chosen);
        // A missing file needs no question. An existing file is replaced only after
        // confirmReplacing says yes.
        if (!g_file_test(chosen.c_str(), G_FILE_TEST_EXISTS) || confirmReplacing(parent, chosen)) {
            return chosen;
        }
    }
}

std::string Dialogs::runSavePanelOnce(GtkWindow* parent, const std::string& title, const std::string& folder,
                                      const std::string& proposedName, const std::string& extension) {
    GtkFileChooserNative* panel =
        gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    // GTK asks before overwriting the exact path chosen; runSavePanel handles the case where the
    // extension is appended after that question.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(panel), TRUE);
    if (!folder.empty()) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(panel), folder.c_str());
    }
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(panel), proposedName.c_str());
    GtkFileFilter* filter = gtk_file_filter_new();
    // The filter only narrows the listing; a typed name without the extension is still accepted.
    gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(panel), filter);
    std::string chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(panel)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(panel))) {
            chosen = file;
            g_free(file);
        }
    }
    g_object_unref(panel);
    return chosen;
}

bool Dialogs::confirmReplacing(GtkWindow* parent, const std::string& path) {
    const auto& bundle = Bundle::main();
    std::string title = bundle.localizedString("platform.alert.replace");
    // Only the first "%@" in the localized title is replaced, with the file name without its
    // folder.
    auto at = title.find("%@");
    if (at != std::string::npos) {
        title.replace(at, 2, fileName(path));
    }
    return showConfirm(parent, title, bundle.localizedString("platform.alert.replace.message"));
}

} // namespace zeb
