#include "server/ServerConnections.h"

#include "server/HeaderLimitConverter.h"

#include <gio/gio.h>
#include <sys/socket.h>

#include <cerrno>
#include <functional>

namespace zeb {
namespace {

struct EndWatch {
    std::weak_ptr<bool> alive;
    std::function<void()> forget;
};

void dropSource(GSource*& source) {
    if (source) {
        g_source_destroy(source);
        g_source_unref(source);
        source = nullptr;
    }
}

} // namespace

ServerConnections::ServerConnections(GMainContext* context, const ServerLimits& limits, std::size_t capacity)
    : context_(context), limits_(limits), capacity_(capacity == 0 ? 1 : capacity) {}

ServerConnections::~ServerConnections() {
    for (auto& [remote, connection] : connections_) {
        disarm(connection);
        unwatch(connection);
        g_clear_object(&connection.headMeter);
        g_object_unref(remote);
    }
}

bool ServerConnections::makeRoom() {
    // Connections already shut down hold no room: they end as soon as the server notices.
    if (connections_.size() - closing_ < capacity_) {
        return true;
    }
    GSocketAddress* longestIdle = nullptr;
    std::uint64_t oldest = UINT64_MAX;
    for (const auto& [remote, connection] : connections_) {
        if (connection.awaitingHeaders && !connection.closing && connection.idleSince < oldest) {
            oldest = connection.idleSince;
            longestIdle = remote;
        }
    }
    if (!longestIdle) {
        return false;
    }
    closeNow(longestIdle);
    return true;
}

void ServerConnections::add(GSocketAddress* remote, GSocket* socket, void* connectionObject,
                            GConverter* headMeter) {
    auto& connection = connections_[G_SOCKET_ADDRESS(g_object_ref(remote))];
    connection.socket = socket;
    connection.headMeter = G_CONVERTER(g_object_ref(headMeter));
    connection.idleSince = g_get_monotonic_time();
    count_ = connections_.size();
    arm(remote, connection, limits_.firstHeadersTimeout);
    watchForHangUp(remote, connection);
    auto* watch = new EndWatch{alive_, [this, remote] { forget(remote); }};
    g_object_weak_ref(
        G_OBJECT(connectionObject),
        [](gpointer data, GObject*) {
            std::unique_ptr<EndWatch> ended(static_cast<EndWatch*>(data));
            if (!ended->alive.expired()) {
                ended->forget();
            }
        },
        watch);
}

// libsoup starts the next request only when its first bytes arrive, so the idle deadline runs
// from the end of the answer.
void ServerConnections::answerSent(GSocketAddress* remote) {
    auto found = connections_.find(remote);
    if (found == connections_.end() || found->second.closing || found->second.lingering) {
        return;
    }
    auto& connection = found->second;
    connection.awaitingHeaders = true;
    connection.idleSince = g_get_monotonic_time();
    arm(remote, connection, limits_.idleTimeout);
    watchForHangUp(remote, connection);
}

void ServerConnections::requestRead(GSocketAddress* remote) {
    auto found = connections_.find(remote);
    if (found != connections_.end()) {
        HeaderLimitConverter::expectHead(found->second.headMeter);
    }
}

void ServerConnections::headersArrived(GSocketAddress* remote) {
    auto found = connections_.find(remote);
    if (found != connections_.end()) {
        found->second.awaitingHeaders = false;
        disarm(found->second);
        unwatch(found->second);
    }
}

void ServerConnections::closeSoon(GSocketAddress* remote) {
    auto found = connections_.find(remote);
    if (found != connections_.end()) {
        found->second.awaitingHeaders = false;
        found->second.lingering = true;
        unwatch(found->second);
        arm(remote, found->second, limits_.lingerTimeout);
    }
}

GSocket* ServerConnections::socket(GSocketAddress* remote) const {
    auto found = connections_.find(remote);
    return found == connections_.end() ? nullptr : found->second.socket;
}

void ServerConnections::arm(GSocketAddress* remote, Connection& connection, std::chrono::milliseconds delay,
                            int priority) {
    disarm(connection);
    connection.deadline = g_timeout_source_new(static_cast<guint>(delay.count()));
    g_source_set_priority(connection.deadline, priority);
    struct Expiry {
        ServerConnections* connections;
        GSocketAddress* remote;
    };
    g_source_set_callback(
        connection.deadline,
        [](gpointer data) -> gboolean {
            auto* expiry = static_cast<Expiry*>(data);
            expiry->connections->closeNow(expiry->remote);
            return G_SOURCE_REMOVE;
        },
        new Expiry{this, remote}, [](gpointer data) { delete static_cast<Expiry*>(data); });
    g_source_attach(connection.deadline, context_);
}

void ServerConnections::disarm(Connection& connection) {
    dropSource(connection.deadline);
}

// libsoup does not notice a client that goes away while the connection waits for its next
// request: without this watch the connection and its descriptor would stay until the deadline.
// The first bytes of a request end the watch, and libsoup reads them. A client that only ended
// its sending side may have sent further requests along with the last one.
void ServerConnections::watchForHangUp(GSocketAddress* remote, Connection& connection) {
    unwatch(connection);
    connection.hangUpWatch =
        g_socket_create_source(connection.socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
    struct Watch {
        ServerConnections* connections;
        GSocketAddress* remote;
    };
    GSocketSourceFunc ready = [](GSocket* socket, GIOCondition, gpointer data) -> gboolean {
        auto* watch = static_cast<Watch*>(data);
        char byte = 0;
        auto peeked = recv(g_socket_get_fd(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0) {
            return G_SOURCE_REMOVE;
        }
        if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return G_SOURCE_CONTINUE;
        }
        if (peeked == 0) {
            watch->connections->hungUp(watch->remote);
        } else {
            watch->connections->closeNow(watch->remote);
        }
        return G_SOURCE_REMOVE;
    };
    g_source_set_callback(connection.hangUpWatch, G_SOURCE_FUNC(ready), new Watch{this, remote},
                          [](gpointer data) { delete static_cast<Watch*>(data); });
    g_source_attach(connection.hangUpWatch, context_);
}

void ServerConnections::unwatch(Connection& connection) {
    dropSource(connection.hangUpWatch);
}

// libsoup may already hold requests the client sent ahead of its end. Its reading wakes on the
// same readiness and runs first, ahead of this low-priority deadline, and the next request's
// headers disarm it; otherwise the connection ends as soon as nothing else is due.
void ServerConnections::hungUp(GSocketAddress* remote) {
    auto found = connections_.find(remote);
    if (found != connections_.end() && !found->second.closing) {
        arm(remote, found->second, std::chrono::milliseconds(0), G_PRIORITY_LOW);
    }
}

// Shutting the socket down tells the client at once; closing it hands the descriptor back, and
// the HTTP server drops the connection at its next use of the socket. The entry goes when the
// connection object ends.
void ServerConnections::closeNow(GSocketAddress* remote) {
    auto found = connections_.find(remote);
    if (found == connections_.end()) {
        return;
    }
    disarm(found->second);
    unwatch(found->second);
    found->second.awaitingHeaders = false;
    if (!found->second.closing) {
        found->second.closing = true;
        ++closing_;
    }
    g_socket_shutdown(found->second.socket, TRUE, TRUE, nullptr);
    g_socket_close(found->second.socket, nullptr);
}

void ServerConnections::forget(GSocketAddress* remote) {
    auto found = connections_.find(remote);
    if (found == connections_.end()) {
        return;
    }
    disarm(found->second);
    unwatch(found->second);
    if (found->second.closing) {
        --closing_;
    }
    g_clear_object(&found->second.headMeter);
    connections_.erase(found);
    count_ = connections_.size();
    g_object_unref(remote);
}

} // namespace zeb
