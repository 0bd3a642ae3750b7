/*
 * Shows a web page in a dialog over the main window and reports the first response whose address
 * matches a pattern. The controller keeps itself alive from show until its window is destroyed,
 * and before loading it copies the local server's cookies to the content server's host.
 * decideResponse checks each response: a match completes with the address and closes the window,
 * while an error status or a failed connection is only recorded, then reported when the user
 * closes the window. The completion runs at most once.
 */
#include "shell/webview/ModalWebViewController.h"

#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"
#include "core/Log.h"
#include "core/queues/MainQueue.h"
#include "core/UserAgent.h"
#include "server/RequestProxy.h"
#include "shell/webview/CookieManager.h"
#include "shell/app/Window.h"

#include <webkit2/webkit2.h>

#include <cstring>

namespace zeb {
namespace {

constexpr double kRefrontDelaySeconds = 3.0;

// The content server's host, named by the shipped editor's preferences.
std::optional<std::string> contentServerHost() {
    // Parsing without exceptions gives a discarded value for bad text, and that value fails the
    // object check below.
    auto text = Bundle::main().readResource("zeb-preferences", "json", "sync/webapp");
    if (!text) {
        return std::nullopt;
    }
    auto preferences = nlohmann::json::parse(*text, nullptr, false);
    if (!preferences.is_object() || !preferences.contains("rdw") || !preferences["rdw"].is_object() ||
        !preferences["rdw"].contains("baseUrl") || !preferences["rdw"]["baseUrl"].is_string()) {
        return std::nullopt;
    }
    GUri* uri = g_uri_parse(preferences["rdw"]["baseUrl"].get<std::string>().c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) {
        return std::nullopt;
    }
    std::optional<std::string> host;
    if (g_uri_get_host(uri) && *g_uri_get_host(uri)) {
        host = g_uri_get_host(uri);
    }
    g_uri_unref(uri);
    return host;
}

void setOtherWindowsInactive(bool inactive) {
    // Each window's simulated deactivation shows it as inactive while the dialog is up; show sets
    // it and windowWillClose undoes it.
    for (Window* window : Window::all()) {
        window->setSimulateDeactivation(inactive);
    }
}

} // namespace

std::shared_ptr<ModalWebViewController> ModalWebViewController::create(const std::optional<std::string>& url,
                                                                       const std::optional<std::string>& pattern,
                                                                       int width, int height, Completion completion) {
    // Invalid input answers the completion at once and creates no controller.
    if (!url) {
        ZLOG_ERROR("URL was nil");
        completion(std::nullopt, GeneralError::inputInvalid);
        return nullptr;
    }
    GRegex* regex = nullptr;
    if (pattern) {
        // The pattern matches case-insensitively anywhere in the address unless it anchors itself.
        // The controller takes over the compiled regex and frees it.
        regex = g_regex_new(pattern->c_str(), G_REGEX_CASELESS, GRegexMatchFlags(0), nullptr);
        if (!regex) {
            ZLOG_ERROR("Invalid regex pattern: {}", *pattern);
            completion(std::nullopt, GeneralError::inputInvalid);
            return nullptr;
        }
    }
    return std::shared_ptr<ModalWebViewController>(
        new ModalWebViewController(*url, regex, width, height, std::move(completion)));
}

ModalWebViewController::ModalWebViewController(std::string url, GRegex* pattern, int width, int height,
                                               Completion completion)
    : url_(std::move(url)), regularExpression_(pattern), completion_(std::move(completion)) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_role(GTK_WINDOW(window_), "modal-web-view");
    gtk_window_set_title(GTK_WINDOW(window_), Bundle::main().infoString("CFBundleName").c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
    // Setting the size request as well as the default size keeps the dialog from shrinking below
    // the requested size.
    gtk_widget_set_size_request(window_, width, height);
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
    if (Window* main = Window::mainWindow()) {
        gtk_window_set_transient_for(GTK_WINDOW(window_), GTK_WINDOW(main->widget()));
    }
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER_ON_PARENT);

    WebKitUserContentManager* contentManager = webkit_user_content_manager_new();
    webview_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                            CookieManager::shared().webViewProcessPool(), "user-content-manager",
                                            contentManager, nullptr));
    g_object_unref(contentManager);
    // Owned here until the window holds it, so a window closed before loading frees it too.
    g_object_ref_sink(webview_);
    webkit_settings_set_user_agent(webkit_web_view_get_settings(webview_), applicationUserAgent().c_str());
    g_signal_connect(webview_, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) -> gboolean {
                         // Only responses are inspected; returning TRUE from decideResponse stops
                         // WebKit's default handling of that decision.
                         return type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE &&
                                static_cast<ModalWebViewController*>(self)->decideResponse(decision);
                     }),
                     this);
    g_signal_connect(webview_, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self) -> gboolean {
                         // Our own cancellation of a response is not a connection failure.
                         if (!g_error_matches(error, WEBKIT_POLICY_ERROR,
                                              WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
                             static_cast<ModalWebViewController*>(self)->navigationFailed(error->message);
                         }
                         return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         static_cast<ModalWebViewController*>(self)->userClosed();
                         // Returning FALSE lets GTK destroy the window, which runs
                         // windowWillClose.
                         return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         static_cast<ModalWebViewController*>(self)->windowWillClose();
                     }),
                     this);
}

ModalWebViewController::~ModalWebViewController() {
    // window_ is null once the window's destroy signal has run, so a window is never destroyed
    // twice.
    if (window_) {
        gtk_widget_destroy(window_);
    }
    if (webview_) {
        g_object_unref(webview_);
    }
    if (regularExpression_) {
        g_regex_unref(regularExpression_);
    }
}

void ModalWebViewController::show() {
    // From here the controller owns itself until windowWillClose releases this reference, so the
    // caller may drop its pointer.
    keepAlive_ = shared_from_this();
    watchForWindowsInFront();
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    setOtherWindowsInactive(true);
    // The window appears at once but stays empty until the cookies are copied and load adds the
    // web view.
    copyCookiesThenLoad();
}

void ModalWebViewController::close() {
    if (window_) {
        gtk_widget_destroy(window_);
    }
}

void ModalWebViewController::copyCookiesThenLoad() {
    // Without a readable content server host, the page loads with no cookies copied.
    auto host = contentServerHost();
    if (!host) {
        load();
        return;
    }
    auto* copy = new CookieCopy{weak_from_this(), *host};
    WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(CookieManager::shared().webViewProcessPool());
    webkit_cookie_manager_get_all_cookies(
        cookies, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* state = static_cast<CookieCopy*>(data);
            GList* all = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            for (GList* item = all; item; item = item->next) {
                auto* cookie = static_cast<SoupCookie*>(item->data);
                const char* domain = soup_cookie_get_domain(cookie);
                // Only cookies whose domain contains localhost are copied, and each copy gets the
                // content server host as its domain.
                if (!domain || !std::strstr(domain, "localhost")) {
                    continue;
                }
                SoupCookie* moved = soup_cookie_copy(cookie);
                soup_cookie_set_domain(moved, state->host.c_str());
                // Each add raises the pending count. Its completion and the end of this listing
                // each release once, so load runs only after the last add finishes.
                ++state->pending;
                webkit_cookie_manager_add_cookie(
                    WEBKIT_COOKIE_MANAGER(source), moved, nullptr,
                    [](GObject* manager, GAsyncResult* added, gpointer data) {
                        webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), added, nullptr);
                        CookieCopy::release(static_cast<CookieCopy*>(data));
                    },
                    state);
                soup_cookie_free(moved);
            }
            // The listing's cookies and list are freed here. A failed listing gives an empty list,
            // so the copy goes straight to loading.
            g_list_free_full(all, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            CookieCopy::release(state);
        },
        copy);
}

void ModalWebViewController::CookieCopy::release(CookieCopy* copy) {
    if (--copy->pending > 0) {
        return;
    }
    auto controller = copy->controller;
    delete copy;
    // Loading is queued through a weak pointer, so a controller destroyed in the meantime loads
    // nothing.
    MainQueue::async([controller] {
        if (auto self = controller.lock()) {
            self->load();
        }
    });
}

void ModalWebViewController::load() {
    // The window may have been closed while the cookies were being copied.
    if (!window_) {
        return;
    }
    WebKitURIRequest* request = webkit_uri_request_new(url_.c_str());
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
        // The request carries the application user agent in its header as well as through the
        // view's settings.
        soup_message_headers_replace(headers, "User-Agent", applicationUserAgent().c_str());
    }
    webkit_web_view_load_request(webview_, request);
    g_object_unref(request);
    // The view joins the window only now, after the request has started.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(webview_));
    gtk_widget_show(GTK_WIDGET(webview_));
}

bool ModalWebViewController::decideResponse(WebKitPolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    const char* uri = webkit_uri_response_get_uri(response);
    std::string address = uri ? uri : "";
    if (regularExpression_ && g_regex_match(regularExpression_, address.c_str(), GRegexMatchFlags(0), nullptr)) {
        error_ = GeneralError::noError;
        matchedURL_ = address;
        webkit_policy_decision_ignore(decision);
        finish(address, std::nullopt);
        close();
        return true;
    }
    guint status = webkit_uri_response_get_status_code(response);
    // An error status such as 404 is neither shown nor reported yet; it is kept in error_ for
    // userClosed.
    if (status > 400) {
        ZLOG_ERROR("Status code > 400: {} {}", status, address);
        matchedURL_.reset();
        error_ = GeneralError::httpStatusError;
        webkit_policy_decision_ignore(decision);
        return true;
    }
    return false;
}

void ModalWebViewController::navigationFailed(const std::string& description) {
    ZLOG_ERROR("Connection failed with error: {}", description);
    matchedURL_.reset();
    // Recorded like an error status, for the completion that runs when the user closes the window.
    error_ = GeneralError::httpConnectionFailure;
}

// After a match error_ holds noError, but that match's completion has already run, so this call
// then does nothing.
void ModalWebViewController::userClosed() {
    // The page would otherwise wait forever for its answer.
    finish(std::nullopt, error_.value_or(GeneralError::httpCancelled));
}

void ModalWebViewController::finish(std::optional<std::string> url, std::optional<GeneralError> error) {
    // Moving the completion out first makes any later finish a no-op, even one reached from inside
    // the completion.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) {
        completion(std::move(url), error);
    }
}

void ModalWebViewController::watchForWindowsInFront() {
    GApplication* application = g_application_get_default();
    if (!application || !GTK_IS_APPLICATION(application)) {
        return;
    }
    windowAddedHandler_ = g_signal_connect(
        application, "notify::active-window", G_CALLBACK(+[](GtkApplication* app, GParamSpec*, gpointer self) {
            auto* controller = static_cast<ModalWebViewController*>(self);
            GtkWindow* active = gtk_application_get_active_window(app);
            // Ignored cases: no active window, the dialog itself, an inspector window, or
            // debugging turned on in device storage.
            if (!active || GTK_WIDGET(active) == controller->window_ ||
                std::strstr(G_OBJECT_TYPE_NAME(active), "Inspector") ||
                DeviceStorageManager::shared().boolValue(DeviceStorageKey::enableDebugging)) {
                return;
            }
            std::weak_ptr<ModalWebViewController> weak = controller->weak_from_this();
            // Brings the dialog back to the front after three seconds, through a weak pointer and
            // only while its window still exists.
            MainQueue::asyncAfter(kRefrontDelaySeconds, [weak] {
                if (auto self = weak.lock(); self && self->window_) {
                    gtk_window_present(GTK_WINDOW(self->window_));
                }
            });
        }),
        this);
}

void ModalWebViewController::windowWillClose() {
    if (windowAddedHandler_) {
        // Stops watching other windows; otherwise the handler would keep a pointer to this
        // controller after it is gone.
        g_signal_handler_disconnect(g_application_get_default(), windowAddedHandler_);
        windowAddedHandler_ = 0;
    }
    // Clearing window_ stops later loads and re-presents, and keeps the destructor from destroying
    // the window a second time.
    window_ = nullptr;
    setOtherWindowsInactive(false);
    // Released after the window's signal has returned.
    MainQueue::async([self = std::move(keepAlive_)] {});
}

} // namespace zeb
