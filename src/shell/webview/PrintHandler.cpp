/*
 * Prints markup by loading it into one hidden web view, made on the first call and reused after
 * that, then starting a WebKit print operation once that load finishes. print connects a one-shot
 * load-changed handler whose id is kept in loadHandler_. frameDidFinishLoading disconnects that
 * handler and calls runPrintOperation. runPrintOperation either shows the print dialog over the
 * main window or, when ZEB_PRINT_TO_FILE is set, prints straight to a PDF at that path.
 */
#include "shell/webview/PrintHandler.h"

#include "core/Bundle.h"
#include "core/FatalError.h"
#include "core/Log.h"
#include "shell/webview/CookieManager.h"
#include "shell/app/Window.h"

#include <webkit2/webkit2.h>

#include <cstdlib>

namespace zeb {

PrintHandler& PrintHandler::shared() {
    // Allocated once and never deleted, so the view and the offscreen window it creates last as
    // long as the process.
    static auto* handler = new PrintHandler;
    return *handler;
}

void PrintHandler::print(const std::string& markup) {
    // The start page's file URI becomes the base address of the markup, so relative links in the
    // printed document resolve inside the bundled web app folder.
    auto startPage = Bundle::main().pathForResource("index", "html", "sync/webapp/");
    if (!startPage) {
        fatalError("The start page sync/webapp/index.html is missing from the application bundle");
    }
    // The view is built only on the first print, and it uses the same web context as the cookie
    // manager's views.
    if (!printView_) {
        printView_ = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", CookieManager::shared().webViewProcessPool(), nullptr));
        // The view is packed into a shown offscreen window so it gets an 800 by 1000 layout size
        // without appearing on screen.
        offscreenWindow_ = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(offscreenWindow_), 800, 1000);
        gtk_container_add(GTK_CONTAINER(offscreenWindow_), GTK_WIDGET(printView_));
        gtk_widget_show_all(offscreenWindow_);
        g_signal_connect(printView_, "load-failed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer) -> gboolean {
                             // Returning FALSE leaves the failure to any other handlers and to
                             // WebKit's default handling.
                             ZLOG_ERROR("Did fail load with error: {}", error->message);
                             return FALSE;
                         }),
                         nullptr);
    }
    // The handler is connected only when none is pending, so a second print before the first load
    // finishes reuses the one connection.
    if (loadHandler_ == 0) {
        loadHandler_ = g_signal_connect(printView_, "load-changed",
                                        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                                            if (event == WEBKIT_LOAD_FINISHED) {
                                                static_cast<PrintHandler*>(self)->frameDidFinishLoading();
                                            }
                                        }),
                                        this);
    }
    gchar* baseURI = g_filename_to_uri(startPage->c_str(), nullptr, nullptr);
    webkit_web_view_load_html(printView_, markup.c_str(), baseURI);
    g_free(baseURI);
}

void PrintHandler::frameDidFinishLoading() {
    // Disconnecting first keeps later loads in this view from printing again; the next print call
    // connects a new handler.
    g_signal_handler_disconnect(printView_, loadHandler_);
    loadHandler_ = 0;
    runPrintOperation();
}

void PrintHandler::runPrintOperation() {
    WebKitPrintOperation* operation = webkit_print_operation_new(printView_);
    g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer) {
                         ZLOG_ERROR("Printing failed: {}", error->message);
                     }),
                     nullptr);
    // With the variable set, no dialog is shown and the output goes as PDF to the given path, so
    // the run needs no user.
    if (const char* file = std::getenv("ZEB_PRINT_TO_FILE")) {
        GtkPrintSettings* settings = gtk_print_settings_new();
        gtk_print_settings_set_printer(settings, "Print to File");
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gchar* uri = g_filename_to_uri(file, nullptr, nullptr);
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
        g_free(uri);
        webkit_print_operation_set_print_settings(operation, settings);
        g_object_unref(settings);
        g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer) {
                             ZLOG_INFO("Printed to file");
                         }),
                         nullptr);
        webkit_print_operation_print(operation);
    } else {
        Window* main = Window::mainWindow();
        webkit_print_operation_run_dialog(operation, main ? GTK_WINDOW(main->widget()) : nullptr);
    }
    g_object_unref(operation);
}

} // namespace zeb
