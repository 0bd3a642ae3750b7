/*
 * Builds the JavaScript that assigns each bridge value as `__bridge[key] = JSON` and keeps the
 * changeable values current. valuesScript computes every value once for the start script.
 * registerValue also subscribes to notifications; on each one it evaluates a fresh statement in
 * the page through the script handler, and can post a follow-up notification once the page has run
 * it. Refreshes reach the injecter only through a weak pointer, so it must be owned by a
 * std::shared_ptr before valuesScript runs; otherwise weak_from_this is empty and no refresh ever
 * happens.
 */
#include "shell/webprocess/ValueInjecter.h"

#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"
#include "core/NotificationNames.h"
#include "server/AjaxProxy.h"

#include <glib.h>

namespace zeb {

ValueInjecter::ValueInjecter(JSScriptHandler& scriptHandler) : scriptHandler_(scriptHandler) {}

std::string ValueInjecter::statement(const std::string& key, const nlohmann::json& value) {
    try {
        return "__bridge[\"" + key + "\"] = " + value.dump();
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

std::string ValueInjecter::currentLocaleIdentifier() {
    // Takes the first language name that has no encoding or modifier. For LANG=de_DE.UTF-8 the
    // list runs de_DE.UTF-8, de_DE, de.UTF-8, de, C, so de_DE is chosen; the POSIX locale C maps
    // to en_US.
    for (const gchar* const* name = g_get_language_names(); *name; ++name) {
        std::string candidate = *name;
        if (candidate.find_first_of(".@") == std::string::npos) {
            return candidate == "C" ? "en_US" : candidate;
        }
    }
    return "en_US";
}

std::string ValueInjecter::connectionType() const {
    // With no source set, or a source that reports no monitor, the type reads as "NONE".
    auto type = connectionTypeSource_ ? connectionTypeSource_() : std::nullopt;
    return type.value_or("NONE");
}

std::string ValueInjecter::valuesScript() {
    namespace names = notification_names;
    const auto& bundle = Bundle::main();
    const std::vector<std::string> reachabilityChanges{names::reachabilityDidChange,
                                                       names::webViewDidCompleteInitialization};
    std::vector<std::string> statements{
        statement("shortVersion", bundle.infoString("CFBundleShortVersionString")),
        statement("os", "osx"),
        statement("buildNumber", bundle.infoString("CFBundleVersion")),
        statement("locale", currentLocaleIdentifier()),
        statement("getProxyURL", AjaxProxy::proxyURL()),
        registerValue("isNetworkReachable", reachabilityChanges, nullptr,
                      [this] {
                          auto type = connectionType();
                          // Reachable only on WIFI or CELL; UNKNOWN and NONE give false.
                          return nlohmann::json(type == "WIFI" || type == "CELL");
                      }),
        registerValue("connectionType", reachabilityChanges, names::connectionTypeDidChange,
                      [this] { return nlohmann::json(connectionType()); }),
        registerValue("currentTimeStamp", {names::incrementalUpdateManagerDidChange}, nullptr,
                      [] {
                          return nlohmann::json(
                              DeviceStorageManager::shared().integer(DeviceStorageKey::installedTimeStamp));
                      }),
        statement("canReadWriteProjectExports", projectExportsAvailable_),
        statement("canReadWriteKelvoProjectExports", projectExportsAvailable_),
    };
    std::string script;
    for (size_t i = 0; i < statements.size(); ++i) {
        // Puts ";" between statements but not after the last: a, b, c give a;b;c.
        script += (i == 0 ? "" : ";") + statements[i];
    }
    return script;
}

std::string ValueInjecter::registerValue(const std::string& key,
                                         const std::vector<std::string>& notificationNames,
                                         const char* followUpNotification, ValueSource source) {
    auto& center = NotificationCenter::defaultCenter();
    std::weak_ptr<ValueInjecter> weakSelf = weak_from_this();
    for (const auto& name : notificationNames) {
        auto token = center.addObserver(
            name, NotificationCenter::Delivery::mainQueue,
            [weakSelf, key, source, followUpNotification](const Notification&) {
                auto self = weakSelf.lock();
                if (!self) {
                    return;
                }
                self->scriptHandler_.evaluateScript(
                    statement(key, source()), [followUpNotification](std::optional<nlohmann::json>) {
                        if (followUpNotification) {
                            NotificationCenter::defaultCenter().post(followUpNotification);
                        }
                    });
            });
        observers_.emplace_back(center, token);
    }
    // The current value, for the start script; later values come only from the observers.
    return statement(key, source());
}

} // namespace zeb
