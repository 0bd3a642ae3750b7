/*
 * Owns the application's main WebKit view, created on the first webview() call, and the bridge
 * between its page and native code. Creating the view installs the bundled user scripts in order
 * and routes every script message through receiveScriptMessage to the message handler. It also
 * attaches the UI delegate, navigation guard, optional drag destination, process watcher and, in
 * development mode, the folder reloader. loadStartPage loads the local server's web app once the
 * platform handler is idle. Scripts go out through the message handler's queue, directly with a
 * JSON-decoded completion, or as bridge scripts without any result.
 */
#include "shell/webview/WebviewManager.h"

#include "core/Bundle.h"
#include "core/DevelopmentMode.h"
#include "core/DeviceStorageManager.h"
#include "core/FatalError.h"
#include "core/LocalServerAddress.h"
#include "core/Log.h"
#include "core/queues/MainQueue.h"
#include "core/NotificationNames.h"
#include "core/UserAgent.h"
#include "server/AjaxProxy.h"
#include "server/RequestProxy.h"
#include "shell/webview/AutomationHost.h"
#include "shell/webprocess/BridgeWorld.h"
#include "shell/webview/CookieManager.h"
#include "shell/webview/DragDestinationView.h"
#include "shell/webview/PrintHandler.h"
#include "shell/webview/PrintManager.h"
#include "shell/webprocess/ValueInjecter.h"
#include "shell/webview/WebAppReloader.h"
#include "shell/webprocess/WebCommPlatformHandler.h"
#include "shell/objects/WebObjectRegistry.h"
#include "shell/webprocess/WebProcessWatcher.h"
#include "shell/webview/ForeignNavigationGuard.h"
#include "shell/webview/WebviewUIDelegate.h"
#include "storage/LocalStorageController.h"

#include <webkit2/webkit2.h>

#include <set>

namespace zeb {
namespace {

// A missing bundled script is fatal, so the view is never created without it.
std::string bundleScript(const char* name) {
    auto text = Bundle::main().readResource(name, "js");
    if (!text) {
        fatalError(std::string("Could not load script bridge '") + name + ".js'");
    }
    return *text;
}

void addUserScript(WebKitUserContentManager* manager, const std::string& source) {
    // Each script is injected into the top frame only and at document start, before the page's own
    // scripts run.
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

// Single quotes and backslashes would end the script's string literals early.
std::string escapedForSingleQuotes(const std::string& text) {
    // Example: it's becomes it\'s, and a\b becomes a\\b.
    std::string escaped;
    for (char c : text) {
        if (c == '\'' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// The relay reports a document of another origin once, and never relays its calls.
bool isForeignOriginReport(const nlohmann::json& body) {
    // Only an object whose single key is foreignOrigin counts here; any other body goes on to the
    // handler.
    if (!body.is_object() || body.size() != 1 || !body.contains("foreignOrigin")) {
        return false;
    }
    // The function-local set warns about each origin once per process. A non-string origin is
    // recorded as an empty string.
    static std::set<std::string> logged;
    auto origin = body["foreignOrigin"].is_string() ? body["foreignOrigin"].get<std::string>() : "";
    if (logged.insert(origin).second) {
        ZLOG_WARNING("Dropped bridge calls of a document of another origin: {}", origin);
    }
    return true;
}

void receiveScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* manager = static_cast<WebviewManager*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Calls come as JSON text; the relay's report of a foreign document as an object.
    gchar* json = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    // Text that does not parse is not dropped but passed on as a JSON string; for example, the
    // text {bad becomes the string "{bad".
    auto body = json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json();
    if (body.is_discarded()) {
        // Refused by the handler, which logs the text as it came.
        body = nlohmann::json(json);
    }
    g_free(json);
    if (isForeignOriginReport(body)) {
        return;
    }
    manager->messageHandler().didReceive(body);
}

} // namespace

std::shared_ptr<WebviewManager> WebviewManager::shared() {
    // The manager is held in a shared_ptr so that weak_from_this works when the script target is
    // set. The static keeps it alive until the program exits.
    static std::shared_ptr<WebviewManager> manager(new WebviewManager);
    return manager;
}

WebviewManager::WebviewManager()
    : ajaxProxy_(AjaxProxy::create()), localStorageController_(std::make_unique<LocalStorageController>()) {
    // Consent posted as the integer 1 stores YES; any other value, including one that is not an
    // integer, stores NO.
    consentObservation_ = ScopedObservation(
        NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(
            notification_names::cookieConsent, NotificationCenter::Delivery::postingThread,
            [this](const Notification& notification) {
                bool accepted = notification.object.is_number_integer() && notification.object.get<int>() == 1;
                setLocalStorageItem("COOKIECONSENT", accepted ? "YES" : "NO");
            }));
}

WebviewManager::~WebviewManager() = default;

MessageHandler& WebviewManager::messageHandler() {
    // Built on first use from the registry's web objects. createWebview calls it, so it exists
    // before the page can send a message.
    if (!messageHandler_) {
        messageHandler_ = std::make_unique<MessageHandler>(WebObjectRegistry::makeWebObjects(*this));
    }
    return *messageHandler_;
}

ValueInjecter& WebviewManager::valueInjecter() {
    if (!valueInjecter_) {
        valueInjecter_ = std::make_shared<ValueInjecter>(*this);
    }
    return *valueInjecter_;
}

WebKitWebView* WebviewManager::webview() {
    // Because the view is created on first access, this never returns null, unlike webview_
    // itself, which the evaluate methods check.
    if (!webview_) {
        createWebview();
    }
    return webview_;
}

std::string WebviewManager::proxyUserScript() const {
    return "var __zeb_proxy_url = \"" + AjaxProxy::proxyURL() + "\";\n" + bundleScript("ajax-proxy");
}

void WebviewManager::createWebview() {
    // The user scripts carry the server's port, so the server starts first.
    RequestProxy::shared();
    // User scripts run in the order they are added: objects first, then the injected values, the
    // ajax proxy and the print replacement.
    userContentController_ = webkit_user_content_manager_new();
    addUserScript(userContentController_, bundleScript("objects"));
    // This has to come before valuesScript so the values script reflects whether a project web
    // object exists.
    valueInjecter().setProjectExportsAvailable(messageHandler().webObject("project") != nullptr);
    addUserScript(userContentController_, valueInjecter().valuesScript());
    addUserScript(userContentController_, proxyUserScript());
    // Registers this manager as the view whose markup PrintManager reads when the page prints.
    PrintHandler::shared().setWebViewController(this);
    const auto& printScript = PrintManager::shared().script();
    if (printScript.empty()) {
        fatalError("Could not load print script");
    }
    addUserScript(userContentController_, printScript);
    // The ::allMessages detail limits the signal to messages sent to the handler name that
    // BridgeWorld installs below.
    g_signal_connect(userContentController_, "script-message-received::allMessages",
                     G_CALLBACK(receiveScriptMessage), this);
    BridgeWorld::install(userContentController_, "allMessages", LocalServerAddress::origin());

    auto& cookies = CookieManager::shared();
    webview_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", cookies.webViewProcessPool(),
                                            "user-content-manager", userContentController_,
                                            "is-controlled-by-automation", static_cast<gboolean>(AutomationHost::enabled()), nullptr));
    // Sinks the floating reference so the manager owns the view before it is packed into any
    // widget.
    g_object_ref_sink(webview_);
    WebKitSettings* settings = webkit_web_view_get_settings(webview_);
    // Developer tools are on when the development inspector is enabled or debugging is turned on
    // in device storage.
    webkit_settings_set_enable_developer_extras(
        settings, DevelopmentMode::inspectorEnabled() ||
                      DeviceStorageManager::shared().boolValue(DeviceStorageKey::enableDebugging));
    messageHandler().setScriptTarget(weak_from_this());
    WebviewUIDelegate::attach(webview_);
    ForeignNavigationGuard::attach(webview_);
    // The drag destination is attached only if a dropped-folder source was set before the view was
    // created.
    if (droppedFolderSource_) {
        DragDestinationView::attach(GTK_WIDGET(webview_), droppedFolderSource_);
    }
    // The watcher is given loadStartPage as its callback, so whatever it reports loads the start
    // page again.
    processWatcher_ = std::make_unique<WebProcessWatcher>(webview_, [this] { loadStartPage(); });
    if (const auto& folder = DevelopmentMode::webappFolder()) {
        reloader_ = std::make_unique<WebAppReloader>(*folder, [this] {
            ZLOG_INFO("The working folder changed: reloading the page");
            webkit_web_view_reload(webview_);
        });
    }
}

void WebviewManager::loadStartPage() {
    WebKitWebView* view = webview();
    // The user agent is set on the view and also on the request header, so the first request
    // carries it too.
    webkit_settings_set_user_agent(webkit_web_view_get_settings(view), applicationUserAgent().c_str());
    auto url = startPageURL();
    // The load waits until the platform handler is idle. view and url are captured by value, so
    // the lambda does not use this.
    WebCommPlatformHandler::shared().whenIdle([view, url] {
        WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
        if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
            soup_message_headers_replace(headers, "User-Agent", applicationUserAgent().c_str());
        }
        webkit_web_view_load_request(view, request);
        g_object_unref(request);
    });
}

std::string WebviewManager::startPageURL() {
    return "http://localhost:" + std::to_string(RequestProxy::shared().port()) + "/_webapp/index.html";
}

// A null completion is replaced with an empty one, so the queue always gets something it can call.
void WebviewManager::evaluateScript(const std::string& script, Completion completion) {
    // Scripts with a completion are evaluated on their own, so their errors are logged.
    messageHandler().scriptQueue()->queue(script, nullptr,
                                          completion ? std::move(completion) : [](std::optional<nlohmann::json>) {});
}

void WebviewManager::evaluateScriptWithCompletion(const std::string& script, Completion completion) {
    // Without a view, nothing is evaluated and the completion is never called.
    if (!webview_) {
        return;
    }
    webkit_web_view_evaluate_javascript(
        webview_, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // The heap completion made at the call is owned again here, so it is freed on every
            // path.
            std::unique_ptr<Completion> callback(static_cast<Completion*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            std::optional<nlohmann::json> resultValue;
            if (value) {
                gchar* json = jsc_value_to_json(value, 0);
                auto parsed = json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json();
                // A value with no JSON text, or with text that fails to parse, reaches the
                // callback as JSON null. A failed evaluation with no value reaches it as nullopt.
                resultValue = parsed.is_discarded() ? nlohmann::json() : parsed;
                g_free(json);
                g_object_unref(value);
            }
            if (*callback) {
                (*callback)(resultValue);
            }
            // The error is logged only after the callback has run.
            if (error) {
                ZLOG_ERROR("Error evaluating webscript: {}", error->message);
                g_error_free(error);
            }
        },
        new Completion(std::move(completion)));
}

void WebviewManager::evaluateBridgeScript(const std::string& script) {
    evaluateBridgeScripts({script});
}

void WebviewManager::evaluateBridgeScripts(const std::vector<std::string>& scripts) {
    // Does nothing when there is no view or the list is empty.
    if (!webview_ || scripts.empty()) {
        return;
    }
    std::string text;
    // A single script runs unwrapped, so its exception is thrown directly, not from a timer.
    if (scripts.size() == 1) {
        text = scripts.front();
    } else {
        // Each script runs even when an earlier one throws; the error still reaches the console.
        for (const auto& script : scripts) {
            // Example: scripts a and b become two try blocks. If a throws, b still runs and a's
            // error is thrown again later from a timer.
            text += "try {\n" + script + "\n} catch (e) { setTimeout(function () { throw e; }); }\n";
        }
    }
    ZLOG_VERBOSE("Evaluating {}", text);
    // No callback is passed, so neither results nor errors come back to the caller.
    webkit_web_view_evaluate_javascript(webview_, text.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebviewManager::setLocalStorageItem(const std::string& key, const std::string& value) {
    // Key and value are escaped and queued without a completion; for example, the consent observer
    // produces window.localStorage.setItem('COOKIECONSENT', 'YES');
    evaluateScript("window.localStorage.setItem('" + escapedForSingleQuotes(key) + "', '" +
                       escapedForSingleQuotes(value) + "');",
                   nullptr);
}

} // namespace zeb
