/*
 * Hooks the web view's policy decisions and ignores a top-document response only when it is a 403
 * from the local server's origin, so the current page stays. Every other decision is left to
 * WebKit's default handling.
 */
#include "shell/webview/ForeignNavigationGuard.h"

#include "core/LocalServerAddress.h"
#include "core/Log.h"

#include <webkit2/webkit2.h>

#include <string>

namespace zeb {
namespace {

constexpr guint refusedStatus = 403;

bool isLocalServerAddress(const std::string& address) {
    auto origin = LocalServerAddress::origin();
    return address.compare(0, origin.size(), origin) == 0 &&
           (address.size() == origin.size() || address[origin.size()] == '/' || address[origin.size()] == '?');
}

gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return FALSE;
    }
    auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(responseDecision)) {
        return FALSE;
    }
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
    const char* uri = webkit_uri_response_get_uri(response);
    if (!uri || webkit_uri_response_get_status_code(response) != refusedStatus || !isLocalServerAddress(uri)) {
        return FALSE;
    }
    ZLOG_WARNING("Kept the page: the local server refused a navigation of the window to {}", uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

} // namespace

void ForeignNavigationGuard::attach(WebKitWebView* webview) {
    g_signal_connect(webview, "decide-policy", G_CALLBACK(decidePolicy), nullptr);
}

} // namespace zeb
