#pragma once

#include "server/ServerLimits.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

typedef struct _GSocket GSocket;
typedef struct _GConverter GConverter;
typedef struct _GSocketAddress GSocketAddress;
typedef struct _GSource GSource;
typedef struct _GMainContext GMainContext;

namespace zeb {

// The open connections of one server thread and their deadlines: headers must arrive in time,
// idle kept-alive connections are closed, and when the thread holds its share of connections
// the one idle longest makes room for a new one. Used only on the thread that runs `context`.
class ServerConnections {
public:
    ServerConnections(GMainContext* context, const ServerLimits& limits, std::size_t capacity);
    ~ServerConnections();
    ServerConnections(const ServerConnections&) = delete;
    ServerConnections& operator=(const ServerConnections&) = delete;

    // Whether a new connection may be added, after closing an idle one if needed.
    bool makeRoom();
    // A new connection, known by the remote address object its requests carry. The socket
    // belongs to the connection object, whose end removes the entry; the head meter measures
    // its incoming request heads.
    void add(GSocketAddress* remote, GSocket* socket, void* connectionObject, GConverter* headMeter);
    // An answer was sent: the connection is idle until the next request's headers arrive.
    void answerSent(GSocketAddress* remote);
    // A request was read to its end: the next bytes are the next request's head.
    void requestRead(GSocketAddress* remote);
    // A request's headers arrived: no deadline while it is read and answered.
    void headersArrived(GSocketAddress* remote);
    // The request was refused: the connection closes after a short linger.
    void closeSoon(GSocketAddress* remote);
    GSocket* socket(GSocketAddress* remote) const;
    // Readable from any thread, to spread new connections.
    std::size_t count() const { return count_.load(); }

private:
    struct Connection {
        GSocket* socket = nullptr;
        GConverter* headMeter = nullptr; // a reference of its own
        GSource* deadline = nullptr;
        GSource* hangUpWatch = nullptr; // while waiting for a request's first bytes
        bool awaitingHeaders = true;
        bool closing = false; // shut down, gone once the server drops it
        bool lingering = false; // refused: closes when its linger ends
        std::uint64_t idleSince = 0;
    };
    void arm(GSocketAddress* remote, Connection& connection, std::chrono::milliseconds delay,
             int priority = 0 /* G_PRIORITY_DEFAULT */);
    static void disarm(Connection& connection);
    void watchForHangUp(GSocketAddress* remote, Connection& connection);
    static void unwatch(Connection& connection);
    void hungUp(GSocketAddress* remote);
    void closeNow(GSocketAddress* remote);
    void forget(GSocketAddress* remote);

    GMainContext* context_;
    ServerLimits limits_;
    std::size_t capacity_;
    std::map<GSocketAddress*, Connection> connections_;
    std::atomic<std::size_t> count_{0};
    std::size_t closing_ = 0;
    // Set while this object lives, so that weak notifications after its end do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zeb
