/*
 * Connects stateless callbacks to the web view's GTK signals. The page's alerts, confirms and file
 * inputs open the program's own panels, load progress and failures go to the verbose log, and
 * requests for a new window are refused. No callback gets user data; each one finds its parent
 * window from the web view it is handed.
 */
#include "shell/webview/WebviewUIDelegate.h"

#include "core/Bundle.h"
#include "core/Log.h"
#include "shell/panels/Dialogs.h"

#include <webkit2/webkit2.h>

namespace zeb {
namespace {

// The top-level widget is a window only once the web view sits inside one; otherwise the panels
// open without a parent.
GtkWindow* windowOf(WebKitWebView* webview) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(webview));
    return GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}

// TRUE tells WebKit the dialog was handled. Every handled dialog takes the same localized warning
// title. Other kinds, such as prompts, return FALSE and are left to WebKit's own handling.
gboolean showScriptDialog(WebKitWebView* webview, WebKitScriptDialog* dialog, gpointer) {
    auto title = Bundle::main().localizedString("platform.alert.warning");
    std::string message = webkit_script_dialog_get_message(dialog);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        Dialogs::showAlert(windowOf(webview), title, message);
        return TRUE;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        // The panel's answer becomes the result that the page's confirm() call returns.
        webkit_script_dialog_confirm_set_confirmed(dialog, Dialogs::showConfirm(windowOf(webview), title, message));
        return TRUE;
    default:
        return FALSE;
    }
}

// Only these image extensions are offered, and the page's multiple attribute decides whether
// several files may be picked.
gboolean runFileChooser(WebKitWebView* webview, WebKitFileChooserRequest* request, gpointer) {
    auto chosen = Dialogs::runOpenPanel(windowOf(webview), false,
                                        webkit_file_chooser_request_get_select_multiple(request),
                                        {"png", "jpg", "jpeg", "heic"});
    // An empty choice cancels the request rather than selecting no files.
    if (chosen.empty()) {
        webkit_file_chooser_request_cancel(request);
        return TRUE;
    }
    // WebKit takes a null-terminated array of C strings; these pointers point into `chosen`, which
    // lives until the call returns.
    std::vector<const char*> paths;
    for (const auto& path : chosen) {
        paths.push_back(path.c_str());
    }
    paths.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, paths.data());
    return TRUE;
}

void logLoadChange(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        ZLOG_VERBOSE("did Start");
        break;
    case WEBKIT_LOAD_COMMITTED:
        ZLOG_VERBOSE("did commit");
        break;
    case WEBKIT_LOAD_FINISHED:
        ZLOG_VERBOSE("did finish");
        break;
    default:
        break;
    }
}

// A failure during WEBKIT_LOAD_STARTED comes before the load commits, so it is logged as
// provisional. Returning FALSE lets other handlers and WebKit's default run.
gboolean logLoadFailure(WebKitWebView*, WebKitLoadEvent event, gchar*, GError* error, gpointer) {
    if (event == WEBKIT_LOAD_STARTED) {
        ZLOG_VERBOSE("did fail provisional: {}", error->message);
    } else {
        ZLOG_VERBOSE("did fail {}", error->message);
    }
    return FALSE;
}

// Returning null from "create" means no new web view is made, so a window.open or a link aimed at
// a new window opens nothing.
GtkWidget* refuseNewWindow(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

} // namespace

// Each call connects every handler again, so a web view must be attached only once.
void WebviewUIDelegate::attach(WebKitWebView* webview) {
    g_signal_connect(webview, "script-dialog", G_CALLBACK(showScriptDialog), nullptr);
    g_signal_connect(webview, "run-file-chooser", G_CALLBACK(runFileChooser), nullptr);
    g_signal_connect(webview, "load-changed", G_CALLBACK(logLoadChange), nullptr);
    g_signal_connect(webview, "load-failed", G_CALLBACK(logLoadFailure), nullptr);
    g_signal_connect(webview, "create", G_CALLBACK(refuseNewWindow), nullptr);
}

} // namespace zeb
