#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace zeb {

// Keeps the page of a web view when a navigation of its top document comes back refused by the
// local server, which refuses requests that a document of another origin started: a frame of
// another origin inside the editor's page can set `top.location`, and showing the refusal
// instead of the editor would throw away the user's unsaved work. WebKit does not tell which
// frame started a navigation, so the server's refusal of its request is what tells.
class ForeignNavigationGuard {
public:
    static void attach(WebKitWebView* webview);
};

} // namespace zeb
