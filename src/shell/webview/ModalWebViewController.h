#pragma once

#include "bridge/GeneralError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _GRegex GRegex;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

namespace zeb {

// A modal browser window in front of the editor. It reports the first navigation response
// whose address matches a pattern and closes; the other windows look inactive meanwhile.
class ModalWebViewController : public std::enable_shared_from_this<ModalWebViewController> {
public:
    using Completion = std::function<void(std::optional<std::string> url, std::optional<GeneralError> error)>;

    // None, after the completion has been told `inputInvalid`, when the URL is missing or the
    // pattern does not compile.
    static std::shared_ptr<ModalWebViewController> create(const std::optional<std::string>& url,
                                                          const std::optional<std::string>& pattern, int width,
                                                          int height, Completion completion);
    ~ModalWebViewController();

    void show();
    // Closes the window without an answer.
    void close();
    GtkWidget* window() const { return window_; }

private:
    // Copies of the loopback cookies for the content server, stored before the page loads.
    struct CookieCopy {
        std::weak_ptr<ModalWebViewController> controller;
        std::string host;
        int pending = 1; // the listing itself, then one per cookie being stored
        static void release(CookieCopy* copy);
    };

    ModalWebViewController(std::string url, GRegex* pattern, int width, int height, Completion completion);
    void copyCookiesThenLoad();
    void load();
    bool decideResponse(WebKitPolicyDecision* decision);
    void navigationFailed(const std::string& description);
    void windowWillClose();
    void userClosed();
    void watchForWindowsInFront();
    void finish(std::optional<std::string> url, std::optional<GeneralError> error);

    std::string url_;
    GRegex* regularExpression_ = nullptr;
    Completion completion_;
    std::optional<std::string> matchedURL_;
    std::optional<GeneralError> error_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* webview_ = nullptr;
    unsigned long windowAddedHandler_ = 0;
    // Shown windows keep their controller until they close, also when the page forgets it.
    std::shared_ptr<ModalWebViewController> keepAlive_;
    bool closing_ = false;
};

} // namespace zeb
