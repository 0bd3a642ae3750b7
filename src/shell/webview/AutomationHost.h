#pragma once

#include <functional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace zeb {

// WebDriver sessions (WebKitWebDriver with this program as its browser) on the main web view,
// with the real bridge, local server and injected values. Only the command line turns it on
// (--automation): nothing a page can write does.
class AutomationHost {
public:
    // The name sessions report as the browser's: a client asks for it as "browserName".
    static constexpr const char* kBrowserName = "zeb-desktop";

    static void setEnabled(bool enabled);
    static bool enabled();
    // Allows sessions on the context; each one drives the view that `mainView` gives.
    static void allow(WebKitWebContext* context, std::string version, std::function<WebKitWebView*()> mainView);
};

} // namespace zeb
