/*
 * Carries out the general object's platform actions through GIO. A notification goes to the
 * on-screen HUD, the desktop's notification service or the launcher badge, depending on its type.
 * URLs open asynchronously through the default handler. An update request goes either to the
 * self-update manager or to the software centre. Desktop notifications and badges quietly do
 * nothing when there is no default application or D-Bus connection.
 */
#include "shell/objects/GeneralManager.h"

#include "bridge/CustomDecodable.h"
#include "core/Bundle.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "updates/SoftwareUpdateManager.h"
#include "shell/app/ZEHUDController.h"

#include <gio/gio.h>


namespace zeb {

// These names are also the strings the page sends, matched by from_json in GeneralRequests.h; a
// value outside the enum yields an empty string.
const char* caseName(NotificationType type) {
    switch (type) {
    case NotificationType::toast:
        return "toast";
    case NotificationType::banner:
        return "banner";
    case NotificationType::badge:
        return "badge";
    }
    return "";
}

void GeneralManager::showNotification(const std::string& message, NotificationType type, double durationSeconds) {
    switch (type) {
    case NotificationType::toast:
        ZEHUDController::shared().show(message, durationSeconds);
        break;
    case NotificationType::banner:
        sendDesktopNotification(message);
        break;
    case NotificationType::badge:
        setLauncherBadge(message);
        break;
    }
    ZLOG_INFO("Notification: {} type: {}", message, caseName(type));
}

void GeneralManager::sendDesktopNotification(const std::string& message) {
    GApplication* application = g_application_get_default();
    if (!application) {
        return;
    }
    // Desktop notifications show whether or not the program is in front.
    GNotification* notification = g_notification_new(Bundle::main().infoString("CFBundleDisplayName").c_str());
    g_notification_set_body(notification, message.c_str());
    g_application_send_notification(application, nullptr, notification);
    g_object_unref(notification);
}

void GeneralManager::setLauncherBadge(const std::string& text) {
    GApplication* application = g_application_get_default();
    GDBusConnection* bus = application ? g_application_get_dbus_connection(application) : nullptr;
    if (!bus) {
        return;
    }
    // The launcher-entry signal of docks and panels: a count when the text is a number.
    auto count = CustomDecodable::integerValue(text);
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
    // The signal names the application by a desktop-file URI built from the bundle identifier;
    // g_variant_new ends the builder as it packs the property dictionary.
    auto applicationURI = "application://" + Bundle::main().bundleIdentifier() + ".desktop";
    g_dbus_connection_emit_signal(bus, nullptr, "/app/zeb/LauncherEntry", "com.canonical.Unity.LauncherEntry", "Update",
                                  g_variant_new("(sa{sv})", applicationURI.c_str(), &properties), nullptr);
}

void GeneralManager::openInSystemBrowser(const std::string& text) {
    // Text that GLib does not parse as an absolute URI returns before any launch.
    if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        return;
    }
    ZLOG_DEBUG("test - url to open in system browser: {}", text);
    // GIO goes through the desktop portal where the program runs sandboxed.
    g_app_info_launch_default_for_uri_async(
        text.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            // The launch completes after this method has returned, so a failure can only be logged
            // here.
            if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
                ZLOG_ERROR("Could not open the address in the browser: {}", error->message);
                g_error_free(error);
            }
        },
        nullptr);
}

void GeneralManager::updateApplication() {
    ZLOG_DEBUG("Update Application...");
    auto manager = SoftwareUpdateManager::shared();
    // The update notification is posted only when a self-update manager exists and reports itself
    // available; otherwise the software centre's page is opened.
    if (manager && manager->isAvailable()) {
        NotificationCenter::defaultCenter().post(notification_names::menuUpdateClicked);
        return;
    }
    // Installed by the system (a Flatpak, a distribution) or run from a build: the desktop's
    // software centre shows the program's page; there is no application store address here.
    openInSystemBrowser("appstream://" + Bundle::main().bundleIdentifier());
}

} // namespace zeb
