/*
 * Lets WebDriver sessions drive the main web view. allow stores the version and the view getter in
 * one process-wide Host and turns automation on for the context. For each session that starts, it
 * reports the browser name and version, then answers every request for a web view with the main
 * one. The enabled flag is only stored here and read back through enabled.
 */
#include "shell/webview/AutomationHost.h"

#include "core/Log.h"
#include "shell/app/CloseManager.h"

#include <webkit2/webkit2.h>

#include <array>
#include <cstdio>

namespace zeb {
namespace {

constexpr double kQuitGraceSeconds = 5;

bool& enabledFlag() {
    static bool enabled = false;
    return enabled;
}

struct Host {
    std::string version;
    std::function<WebKitWebView*()> mainView;
};

Host& host() {
    static Host instance;
    return instance;
}

// "1.2.3" as the three numbers WebKit reports; missing parts are 0.
std::array<guint64, 3> versionNumbers(const std::string& version) {
    std::array<guint64, 3> numbers{0, 0, 0};
    unsigned long long parts[3] = {0, 0, 0};
    // sscanf stops at the first part that does not parse: "2.10" gives 2, 10, 0; "2.10.3-rc" gives
    // 2, 10, 3; text with no leading number gives 0, 0, 0.
    std::sscanf(version.c_str(), "%llu.%llu.%llu", &parts[0], &parts[1], &parts[2]);
    for (size_t i = 0; i < numbers.size(); ++i) {
        numbers[i] = parts[i];
    }
    return numbers;
}

// A session closes its window when the client quits: the program quits as its window would,
// and ends by itself when the editor does not quit in time.
void sessionClosedView(WebKitWebView*, gpointer) {
    ZLOG_INFO("The automation session closed the main web view; quitting");
    CloseManager::shared().requestTermination(kQuitGraceSeconds);
}

WebKitWebView* createWebView(WebKitAutomationSession*, gpointer) {
    WebKitWebView* view = host().mainView ? host().mainView() : nullptr;
    // The close handler is connected only once, however many sessions ask for the view. With no
    // getter, or a getter that returns null, the session gets no view.
    if (view && !g_signal_handler_find(view, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                       reinterpret_cast<gpointer>(sessionClosedView), nullptr)) {
        g_signal_connect(view, "close", G_CALLBACK(sessionClosedView), nullptr);
    }
    ZLOG_INFO("An automation session drives the main web view");
    return view;
}

void automationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    ZLOG_INFO("Automation session {} started", webkit_automation_session_get_id(session));
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, AutomationHost::kBrowserName);
    auto numbers = versionNumbers(host().version);
    webkit_application_info_set_version(info, numbers[0], numbers[1], numbers[2]);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(createWebView), nullptr);
}

} // namespace

void AutomationHost::setEnabled(bool enabled) {
    enabledFlag() = enabled;
}

bool AutomationHost::enabled() {
    return enabledFlag();
}

void AutomationHost::allow(WebKitWebContext* context, std::string version, std::function<WebKitWebView*()> mainView) {
    // A later call replaces the stored version and getter for every session that starts after it.
    host() = Host{std::move(version), std::move(mainView)};
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automationStarted), nullptr);
    ZLOG_WARNING("Automation is allowed: a WebDriver client may drive the page");
}

} // namespace zeb
