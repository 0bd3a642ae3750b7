/*
 * Decides which copy of the program owns a profile folder and lets later copies reach it. The
 * constructor takes an exclusive non-blocking flock on running.lock in that folder. The owner then
 * listens on an abstract Unix socket named from a hash of the folder's resolved path. A later copy
 * connects to that same name and writes one line, which triggers the owner's activate callback.
 */
#include "core/ProfileInstance.h"

#include "core/files/Hashing.h"
#include "core/Log.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zeb {
namespace {

constexpr const char* kActivateMessage = "activate\n";

GSocketAddress* channelAddress(const std::string& name) {
    // An abstract socket needs no file, so a long profile path is no problem.
    return g_unix_socket_address_new_with_type(name.c_str(), static_cast<gint>(name.size()),
                                               G_UNIX_SOCKET_ADDRESS_ABSTRACT);
}

// Only copies run by the same user may ask for the window.
bool fromSameUser(GSocketConnection* connection) {
    GError* error = nullptr;
    GCredentials* credentials = g_socket_get_credentials(g_socket_connection_get_socket(connection), &error);
    // Without credentials the peer's user cannot be checked, so the connection does not activate
    // anything.
    if (!credentials) {
        g_clear_error(&error);
        return false;
    }
    bool same = g_credentials_get_unix_user(credentials, nullptr) == getuid();
    g_object_unref(credentials);
    return same;
}

} // namespace

ProfileInstance::ProfileInstance(const std::string& profileFolder) : folder_(profileFolder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    int descriptor = g_open((folder_ + "/running.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        // Without a lock file there is nothing to share either; run as the only copy.
        ZLOG_WARNING("Cannot create the profile lock in {}: {}", folder_, g_strerror(errno));
        // Holding any descriptor makes isPrimary true, so this copy runs as primary without a real
        // lock.
        lockDescriptor_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
        return;
    }
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting. The descriptor is then
    // closed and lockDescriptor_ stays -1, so isPrimary is false.
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        close(descriptor);
        return;
    }
    lockDescriptor_ = descriptor;
}

ProfileInstance::~ProfileInstance() {
    if (service_) {
        g_socket_service_stop(service_);
        g_object_unref(service_);
    }
    if (lockDescriptor_ >= 0) {
        close(lockDescriptor_);
    }
}

std::string ProfileInstance::channelName() const {
    std::error_code error;
    auto real = std::filesystem::weakly_canonical(folder_, error);
    // Resolving the path first makes "/p/x" and "/p/./x" give the same channel. When resolution
    // fails, the folder string is hashed as given.
    return "zeb-desktop/" + hashedKey(error ? folder_ : real.string());
}

void ProfileInstance::listenForLaterCopies(std::function<void()> activate) {
    activate_ = std::move(activate);
    service_ = g_socket_service_new();
    GSocketAddress* address = channelAddress(channelName());
    GError* error = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
        // The failure is only logged: the service is still started, and later copies have no way
        // to reach this one.
        ZLOG_WARNING("Later copies cannot reach this one: {}", error->message);
        g_error_free(error);
    }
    g_object_unref(address);
    g_signal_connect(service_, "incoming",
                     G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*, gpointer data) -> gboolean {
                         auto* self = static_cast<ProfileInstance*>(data);
                         // The message bytes are never read, so any accepted connection from the
                         // same user triggers activation. Returning TRUE marks the connection as
                         // handled.
                         if (fromSameUser(connection) && self->activate_) {
                             ZLOG_INFO("Another copy was started with this profile; showing the window");
                             self->activate_();
                         }
                         return TRUE;
                     }),
                     this);
    g_socket_service_start(service_);
}

bool ProfileInstance::activatePrimary() const {
    GSocketClient* client = g_socket_client_new();
    GSocketAddress* address = channelAddress(channelName());
    GError* error = nullptr;
    GSocketConnection* connection =
        g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, &error);
    bool sent = false;
    if (connection) {
        GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(connection));
        // Success means the bytes were written to the socket, not that the primary acted on them.
        sent = g_output_stream_write_all(output, kActivateMessage, std::strlen(kActivateMessage), nullptr,
                                         nullptr, &error);
        g_object_unref(connection);
    }
    g_clear_error(&error);
    g_object_unref(address);
    g_object_unref(client);
    return sent;
}

} // namespace zeb
