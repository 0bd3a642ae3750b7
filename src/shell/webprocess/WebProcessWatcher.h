#pragma once

#include <cstdint>
#include <functional>

typedef struct _WebKitWebView WebKitWebView;

namespace zeb {

// Watches the page behind a web view: when a new document replaces it or its web process
// ends, the close handlers it registered are forgotten (nobody is left to answer them). A
// crashed web process is logged and the start page loaded again, at most once a minute so
// that a page that crashes at once cannot loop.
class WebProcessWatcher {
public:
    using Reload = std::function<void()>;

    static constexpr double reloadIntervalSeconds = 60;

    WebProcessWatcher(WebKitWebView* webview, Reload reload);
    WebProcessWatcher(const WebProcessWatcher&) = delete;
    WebProcessWatcher& operator=(const WebProcessWatcher&) = delete;

private:
    static void loadChanged(WebKitWebView* webview, int event, WebProcessWatcher* watcher);
    static void processTerminated(WebKitWebView* webview, int reason, WebProcessWatcher* watcher);

    Reload reload_;
    std::int64_t lastReload_ = 0; // monotonic microseconds; 0 before the first reload
};

} // namespace zeb
