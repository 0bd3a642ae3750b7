// The floor of the program's start: a bare WebKitGTK window that loads the same page with the
// same page script, and ends as soon as the page makes the call that the program's start waits
// for. Usage: zeb_bare_webview PAGE_FILE PAGE_SCRIPT CALL_NAME
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

const char* awaitedCall = nullptr;

// Called for every message posted to the "allMessages" handler. A message that is not an object is
// ignored. Otherwise the message's "name" property is read as a string, and the main loop is left
// only when that string equals the call named on the command line. In that case "first call: NAME"
// is printed to standard error, which is the line the start benchmark watches for.
void received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* message = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_object(message)) {
        return;
    }
    JSCValue* name = jsc_value_object_get_property(message, "name");
    gchar* text = jsc_value_to_string(name);
    if (std::strcmp(text, awaitedCall) == 0) {
        std::fprintf(stderr, "first call: %s\n", text);
        std::fflush(stderr);
        // Leaving the main loop makes main return 0, so this process ends on its own once the
        // awaited call arrives.
        gtk_main_quit();
    }
    g_free(text);
    g_object_unref(name);
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    // gtk_init runs first because it takes GTK's own options out of argv, so the count of exactly
    // three arguments is checked on what remains.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PAGE_FILE PAGE_SCRIPT CALL_NAME\n", argv[0]);
        return 2;
    }
    awaitedCall = argv[3];
    gchar* script = nullptr;
    if (!g_file_get_contents(argv[2], &script, nullptr, nullptr)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The script is injected into the top frame at document start, so it exists before any of the
    // page's own scripts run.
    WebKitUserScript* user = webkit_user_script_new(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user);
    webkit_user_script_unref(user);
    g_free(script);
    g_signal_connect(content, "script-message-received::allMessages", G_CALLBACK(received), nullptr);
    // The name "allMessages" must match the detail of the signal connected above; otherwise
    // received never fires.
    webkit_user_content_manager_register_script_message_handler(content, "allMessages");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
    gtk_main();
    return 0;
}
