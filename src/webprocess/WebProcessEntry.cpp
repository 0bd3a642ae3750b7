// Entry point of the program's web process extension, loaded by WebKit into every web process of
// the program's web context.

#include "webprocess/LocalRequestCredential.h"

#include <webkit2/webkit-web-extension.h>

namespace {

void onSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer data) {
    static_cast<const zeb::LocalRequestCredential*>(data)->apply(request);
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
    g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), data);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant* userData) {
    gint32 port = 0;
    const char* token = nullptr;
    if (!userData || !g_variant_is_of_type(const_cast<GVariant*>(userData), G_VARIANT_TYPE("(is)"))) {
        g_warning("zeb web extension: no local server address given; no request is given the session token");
        return;
    }
    g_variant_get(const_cast<GVariant*>(userData), "(i&s)", &port, &token);
    // One per web process, for the process's whole life.
    auto* credential = new zeb::LocalRequestCredential(port, token);
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), credential);
}
