#include "server/LoopbackListener.h"

#include <gio/gio.h>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zeb {
namespace {

constexpr int kBacklog = 128;
// A free port the kernel chose on 127.0.0.1 may be taken on ::1; choose again.
constexpr int kFreePortAttempts = 8;

// A listening socket on the loopback address of the family, or -1 with errno set. No
// SO_REUSEPORT: the bind must fail while anyone else listens on the address.
int listenOn(int family, int port) {
    // Non-blocking and close-on-exec are set at creation, with no window between calls.
    int descriptor = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return -1;
    }
    int yes = 1;
    // SO_REUSEADDR lets a port still in TIME_WAIT be bound again.
    setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    int bound;
    if (family == AF_INET6) {
        // The IPv6 socket is kept to IPv6 alone so it never overlaps the IPv4 one.
        setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        address.sin6_addr = in6addr_loopback;
        bound = bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (bound != 0 || ::listen(descriptor, kBacklog) != 0) {
        // errno is kept across close so the caller's message names the bind or listen failure.
        int saved = errno;
        close(descriptor);
        errno = saved;
        return -1;
    }
    return descriptor;
}

int boundPort(int descriptor) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    // sin6_port sits at the same offset as sin_port, so the read works for either family.
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

// The system has no IPv6 loopback to listen on: clients cannot reach ::1 either.
bool noIPv6Loopback(int error) {
    // These errors leave the server on IPv4 alone rather than failing.
    return error == EAFNOSUPPORT || error == EADDRNOTAVAIL || error == EPROTONOSUPPORT;
}

GSocket* socketOf(int descriptor) {
    // On failure the descriptor is closed here, so callers never close it themselves.
    GSocket* socket = g_socket_new_from_fd(descriptor, nullptr);
    if (!socket) {
        close(descriptor);
        return nullptr;
    }
    // GSocket waits inside accept unless told not to; the accepting thread must never wait.
    g_socket_set_blocking(socket, FALSE);
    return socket;
}

} // namespace

std::optional<LoopbackListener> LoopbackListener::open(int port, std::string* errorMessage) {
    auto fail = [errorMessage](const std::string& what) -> std::optional<LoopbackListener> {
        if (errorMessage) {
            *errorMessage = what + ": " + std::strerror(errno);
        }
        return std::nullopt;
    };
    // Port 0 allows up to eight attempts; a fixed port gets one.
    for (int attempt = 0; attempt < (port == 0 ? kFreePortAttempts : 1); ++attempt) {
        int ipv4 = listenOn(AF_INET, port);
        if (ipv4 < 0) {
            // An IPv4 failure ends the attempt at once, with no retry.
            return fail("127.0.0.1 port " + std::to_string(port));
        }
        int chosenPort = boundPort(ipv4);
        int ipv6 = listenOn(AF_INET6, chosenPort);
        // errno is read right after listenOn; a missing IPv6 loopback continues with ipv6 left at
        // -1.
        if (ipv6 < 0 && !noIPv6Loopback(errno)) {
            int saved = errno;
            close(ipv4);
            errno = saved;
            // Only a kernel-chosen port is retried; a fixed port busy on ::1 fails.
            if (port == 0 && saved == EADDRINUSE) {
                continue;
            }
            return fail("[::1] port " + std::to_string(chosenPort));
        }
        LoopbackListener listener;
        listener.port_ = chosenPort;
        for (int descriptor : {ipv4, ipv6}) {
            if (descriptor < 0) {
                continue;
            }
            GSocket* socket = socketOf(descriptor);
            if (!socket) {
                // The sockets already wrapped are released by the local listener's destructor.
                return fail("socket object");
            }
            listener.sockets_.push_back(socket);
        }
        return listener;
    }
    // Reached only after eight clashes on ::1; errno is set so fail can report it.
    errno = EADDRINUSE;
    return fail("no free port on both loopback addresses");
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : port_(other.port_), sockets_(std::move(other.sockets_)) {
    // clear leaves the moved-from listener with certainly no sockets, so its destructor closes
    // nothing.
    other.sockets_.clear();
}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
    if (this != &other) {
        // The listener's own sockets are closed before it takes the other's.
        closeAll();
        port_ = other.port_;
        sockets_ = std::move(other.sockets_);
        other.sockets_.clear();
    }
    return *this;
}

LoopbackListener::~LoopbackListener() {
    closeAll();
}

void LoopbackListener::closeAll() {
    for (GSocket* socket : sockets_) {
        // Closing first shuts the descriptor at once; the unref then releases this listener's
        // reference.
        g_socket_close(socket, nullptr);
        g_object_unref(socket);
    }
    sockets_.clear();
}

} // namespace zeb
