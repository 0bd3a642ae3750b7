/*
 * Installs a downloaded package through PackageKit over the system D-Bus, falls back to the
 * desktop's default opener, and records a restart target. installPackage starts an asynchronous
 * CreateTransaction. transactionCreated then calls InstallFiles on the returned transaction path,
 * and installFilesFinished logs the outcome. A heap PackageKitCall carries the path and the bus
 * reference through both callbacks and is freed by whichever step ends the chain. restart stores
 * the executable in a static that pendingRestart reads, then asks the close manager to end the
 * program.
 */
#include "shell/panels/DesktopApplicationInstaller.h"

#include "core/Log.h"
#include "shell/app/CloseManager.h"

#include <gio/gio.h>

#include <memory>

namespace zeb {

namespace {

// Stays empty until restart() sets it; setting it again replaces the earlier executable.
std::optional<std::string>& restartTarget() {
    static std::optional<std::string> target;
    return target;
}

struct PackageKitCall {
    std::string packagePath;
    GDBusConnection* bus = nullptr;
};

constexpr const char* packageKitName = "org.freedesktop.PackageKit";

void openWithDefaultHandler(const std::string& packagePath) {
    gchar* uri = g_filename_to_uri(packagePath.c_str(), nullptr, nullptr);
    GError* error = nullptr;
    // A null URI skips the launch. Because error is then still null, the log falls back to "no
    // URI".
    if (!uri || !g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
        ZLOG_ERROR("Could not open the package {}: {}", packagePath, error ? error->message : "no URI");
        g_clear_error(&error);
    }
    g_free(uri);
}

void installFilesFinished(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership back from the D-Bus call so the PackageKitCall is freed on both outcomes,
    // together with the bus reference released below.
    std::unique_ptr<PackageKitCall> call(static_cast<PackageKitCall*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) {
        g_variant_unref(reply);
        ZLOG_INFO("PackageKit installs {}", call->packagePath);
    } else {
        ZLOG_WARNING("PackageKit did not take the package: {}", error->message);
        g_error_free(error);
    }
    g_object_unref(call->bus);
}

void transactionCreated(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<PackageKitCall*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        ZLOG_WARNING("PackageKit is not available ({}); opening the package instead", error->message);
        g_error_free(error);
        openWithDefaultHandler(call->packagePath);
        g_object_unref(call->bus);
        // A failure ends the chain here, so this callback frees the call itself. On success,
        // ownership moves on to installFilesFinished.
        delete call;
        return;
    }
    const char* transaction = nullptr;
    g_variant_get(reply, "(&o)", &transaction);
    const char* files[] = {call->packagePath.c_str(), nullptr};
    g_dbus_connection_call(call->bus, packageKitName, transaction, "org.freedesktop.PackageKit.Transaction",
                           "InstallFiles", g_variant_new("(t^as)", guint64(0), files), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, installFilesFinished, call);
    g_variant_unref(reply);
}

} // namespace

void DesktopApplicationInstaller::installPackage(const std::string& packagePath) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!bus) {
        openWithDefaultHandler(packagePath);
        return;
    }
    auto* call = new PackageKitCall{packagePath, bus};
    g_dbus_connection_call(bus, packageKitName, "/org/freedesktop/PackageKit", packageKitName, "CreateTransaction",
                           nullptr, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, transactionCreated,
                           call);
}

void DesktopApplicationInstaller::restart(const std::string& executable) {
    restartTarget() = executable;
    CloseManager::shared().requestTermination();
}

std::optional<std::string> DesktopApplicationInstaller::pendingRestart() {
    return restartTarget();
}

} // namespace zeb
