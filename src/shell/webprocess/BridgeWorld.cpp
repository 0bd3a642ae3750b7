#include "shell/webprocess/BridgeWorld.h"

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

namespace zeb {

void BridgeWorld::install(WebKitUserContentManager* manager, const std::string& handlerName,
                          const std::string& allowedOrigin) {
    WebKitUserScript* relay = webkit_user_script_new_for_world(
        relayScript(handlerName, allowedOrigin).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, worldName, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, relay);
    webkit_user_script_unref(relay);
    webkit_user_content_manager_register_script_message_handler_in_world(manager, handlerName.c_str(), worldName);
}

// A document of another origin gets no relay; its first attempt is reported once, as a
// message the native side logs and never dispatches. Calls pass as the JSON text the page
// wrote: the native side parses it once, and the text crosses to it cheaper than an object.
std::string BridgeWorld::relayScript(const std::string& handlerName, const std::string& allowedOrigin) {
    auto quoted = [](const std::string& text) { return nlohmann::json(text).dump(); };
    return "(function () {\n"
           "  var handler = window.webkit.messageHandlers[" + quoted(handlerName) + "];\n"
           "  var ours = window.location.origin === " + quoted(allowedOrigin) + ";\n"
           "  var reported = false;\n"
           "  window.addEventListener(" + quoted(relayEvent) + ", function (event) {\n"
           "    if (!ours) {\n"
           "      if (!reported) { reported = true; handler.postMessage({foreignOrigin: String(window.location.origin)}); }\n"
           "      return;\n"
           "    }\n"
           "    if (typeof event.detail === 'string') { handler.postMessage(event.detail); }\n"
           "  }, true);\n"
           "})();\n";
}

} // namespace zeb
