#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace zeb {

// The main web view's panels (alert, confirm, file open) and navigation logging. The page
// gets no new windows.
class WebviewUIDelegate {
public:
    static void attach(WebKitWebView* webview);
};

} // namespace zeb
