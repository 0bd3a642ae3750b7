/*
 * Registers the "general" object's functions by name. Each function takes a WebRequest, decodes
 * its parameters, and either answers through fulfill or returns an error Status when decoding
 * fails. Small helpers build the repeated shapes: text-taking actions, prefixed logging and
 * boolean setting lookups. Several entries only keep the page's calls answered, by doing nothing
 * or answering false. The close functions go through the shared CloseManager, whose handlers hold
 * a copy of the registering request so they can call the page back.
 */
#include "shell/objects/GeneralWebObject.h"

#include "bridge/CustomDecodable.h"
#include "core/DeviceStorageManager.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "server/HTTPCookieStorage.h"
#include "shell/app/CloseManager.h"
#include "shell/objects/GeneralManager.h"
#include "shell/objects/GeneralRequests.h"
#include "shell/app/ModalProgressWindowController.h"

#include <glib.h>


namespace zeb {
namespace {

// A function that takes the call's text parameter.
WebObject::Function withText(std::function<void(const std::string&)> action) {
    // A parameter that does not decode as text returns its error, and the action is not run.
    return [action = std::move(action)](const WebRequest& request) -> Status {
        auto text = request.decodeParameters<std::string>();
        if (!text) {
            return text.error();
        }
        action(*text);
        return Status::ok();
    };
}

// Logs the page's text as the page wrote it: a JSON string is decoded, anything else is read
// as the other text parameters are.
WebObject::Function logWithPrefix(const char* prefix) {
    return [prefix](const WebRequest& request) -> Status {
        auto value = request.decodeParameters<nlohmann::json>();
        // A JSON string is unwrapped so its quotes are not logged; any other value is decoded
        // again as text and either logged or rejected.
        if (value && value->is_string()) {
            ZLOG_INFO("{}{}", prefix, value->get<std::string>());
            return Status::ok();
        }
        auto text = request.decodeParameters<std::string>();
        if (!text) {
            return text.error();
        }
        ZLOG_INFO("{}{}", prefix, *text);
        return Status::ok();
    };
}

WebObject::Function answerBoolSetting(DeviceStorageKey key) {
    // Answers with the stored boolean without reading the call's own parameters.
    return [key](const WebRequest& request) {
        request.fulfill(DeviceStorageManager::shared().boolValue(key));
        return Status::ok();
    };
}

Status doNothing(const WebRequest&) {
    return Status::ok();
}

} // namespace

GeneralWebObject::GeneralWebObject() {
    // Keys are the names the page calls; each entry returns a Status, and entries that answer call
    // fulfill before returning ok.
    functions_ = {
        {"log", logWithPrefix("Log: ")},
        {"logError", logWithPrefix("Log Error: ")},
        {"showNotification",
         [](const WebRequest& request) -> Status {
             auto notification = request.decodeParameters<NotificationRequest>();
             if (!notification) {
                 return notification.error();
             }
             GeneralManager::showNotification(notification->message, notification->type, notification->duration);
             return Status::ok();
         }},
        {"openInSystemBrowser", withText([](const std::string& url) {
             ZLOG_DEBUG("test - open in system browser: {}", url);
             GeneralManager::openInSystemBrowser(url);
         })},
        {"updateApplication",
         [](const WebRequest&) {
             GeneralManager::updateApplication();
             return Status::ok();
         }},
        {"removeCookie",
         [](const WebRequest& request) -> Status {
             auto cookie = request.decodeParameters<RemoveCookieRequest>();
             if (!cookie) {
                 return cookie.error();
             }
             HTTPCookieStorage::shared().deleteCookies(cookie->url, cookie->name);
             return Status::ok();
         }},
        {"isInDebugMode", answerBoolSetting(DeviceStorageKey::enableDebugging)},
        {"isOfflineDataDisabled",
         [](const WebRequest& request) {
             bool disabled = DeviceStorageManager::shared().boolValue(DeviceStorageKey::loadResourcesFromServer);
             // The answer is a number, 1 or 0, taken from the load-from-server setting.
             request.fulfill(disabled ? 1 : 0);
             return Status::ok();
         }},
        {"webViewDidInit",
         [](const WebRequest&) {
             // MenuController builds the menu bar on this notification, so the menu appears only
             // after the page reports it is ready.
             NotificationCenter::defaultCenter().post(notification_names::webViewDidCompleteInitialization);
             ZLOG_INFO("webview did init");
             return Status::ok();
         }},
        {"hideSplashscreen", doNothing},
        {"closeApplication", closeApplication},
        {"addCloseRequestHandler", addCloseRequestHandler},
        {"removeCloseRequestHandler", removeCloseRequestHandler},
        {"enforceOrientation",
         [](const WebRequest& request) {
             // The orientation is read only to match the other platforms; a bad value is ignored.
             (void)request.decodeParameters<std::int64_t>();
             return Status::ok();
         }},
        {"openAppSettings", doNothing},
        {"showModal", withText([](const std::string& text) { ModalProgressWindowController::show(text); })},
        {"hideModal",
         [](const WebRequest&) {
             ModalProgressWindowController::hide();
             return Status::ok();
         }},
        {"getAnalyticsEnabled",
         [](const WebRequest& request) {
             // Analytics is always reported off; the setter below only checks that its parameter
             // is a boolean and stores nothing.
             request.fulfill(false);
             return Status::ok();
         }},
        {"setAnalyticsEnabled",
         [](const WebRequest& request) -> Status {
             auto enabled = request.decodeParameters<bool>();
             return enabled ? Status::ok() : Status(enabled.error());
         }},
        {"isFirebaseAvailable",
         [](const WebRequest& request) {
             request.fulfill(false);
             return Status::ok();
         }},
        {"openUserConsent",
         [](const WebRequest& request) {
             // Answers at once with no value, so the page's wait ends without anything being
             // shown.
             request.fulfill();
             return Status::ok();
         }},
    };
}

Status GeneralWebObject::closeApplication(const WebRequest&) {
    ZLOG_INFO("Closing Application programatically...");
    auto& manager = CloseManager::shared();
    manager.setReallyClose();
    manager.requestTermination();
    return Status::ok();
}

Status GeneralWebObject::addCloseRequestHandler(const WebRequest& request) {
    // The id is a random 32-bit number, answered widened to a 64-bit integer so that values above
    // INT32_MAX stay positive for the page.
    std::uint32_t id = g_random_int();
    // The stored copy keeps the call's callback ids registered until the handler is removed.
    CloseManager::shared().setHandler(id, [request] { request.handleAdditional(); });
    request.fulfill(static_cast<std::int64_t>(id));
    return Status::ok();
}

Status GeneralWebObject::removeCloseRequestHandler(const WebRequest& request) {
    auto text = request.decodeParameters<std::string>();
    if (!text) {
        return text.error();
    }
    // The id comes back as the number addCloseRequestHandler answered or as its text in quotes;
    // cutting the first and last digit off a bare number would name another handler.
    auto id = CustomDecodable::integerValue(*request.data());
    if (!id) {
        id = CustomDecodable::integerValue(*text);
    }
    // Parameters with no readable id are accepted without any answer.
    if (!id) {
        return Status::ok();
    }
    auto& manager = CloseManager::shared();
    // Ids outside 0 to UINT32_MAX, such as -1 or 4294967296, cannot belong to a handler and, like
    // an unknown id, return inputMissing; only a removed handler gets an answer.
    if (*id < 0 || *id > UINT32_MAX || !manager.removeHandler(static_cast<std::uint32_t>(*id))) {
        return makeError(GeneralError::inputMissing);
    }
    request.fulfill();
    return Status::ok();
}

} // namespace zeb
