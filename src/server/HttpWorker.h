#pragma once

#include "server/LocalHttpServer.h"
#include "server/ServerLimits.h"

#include <memory>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GSocket GSocket;
typedef struct _GSocketAddress GSocketAddress;
typedef struct _GConverter GConverter;
typedef struct _GBytes GBytes;
typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace zeb {

class ContextQueue;
class ServerConnections;

// One thread of the local server: a libsoup server on its own main context that reads the
// requests of the connections handed to it. Each request is judged when its headers arrive,
// before its body is read, and its body is read into memory only up to the limit.
class HttpWorker {
public:
    HttpWorker(const LocalHttpServer::Handler& handler, const LocalHttpServer::Admission& admission,
               const ServerLimits& limits, std::size_t capacity);
    ~HttpWorker();
    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

    // Takes over an accepted connection (and the reference to its socket), from any thread.
    void adopt(GSocket* socket);
    std::size_t connectionCount() const;
    GMainContext* context() const { return context_; }
    // Runs the work on this worker's thread and waits for it.
    void runAndWait(const std::function<void()>& work) const;

private:
    struct RequestState;
    void adoptHere(GSocket* socket);
    static void requestStarted(SoupServer*, SoupServerMessage* message, void* self);
    static void requestRead(SoupServer* server, SoupServerMessage* message, void* self);
    static void requestFinished(SoupServer* server, SoupServerMessage* message, void* self);
    static void gotHeaders(SoupServerMessage* message, void* self);
    static void gotChunk(SoupServerMessage* message, GBytes* chunk, void* self);
    static void handleMessage(SoupServer*, SoupServerMessage* message, const char* path, void* query,
                              void* self);
    void refuse(SoupServerMessage* message, HttpResponse response, bool bodyFollows);
    // Writes the answer straight to the socket, ends the sending side and closes after a linger.
    void answerOnTheWire(GSocketAddress* remote, const HttpResponse& response);
    GConverter* newHeadMeter(GSocketAddress* remote);
    void keepConnectionsAlive();

    const LocalHttpServer::Handler& handler_;
    const LocalHttpServer::Admission& admission_;
    ServerLimits limits_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    SoupServer* server_ = nullptr;
    int quietPeer_ = -1; // the unused end of the stand-in listener's socket pair
    std::shared_ptr<ContextQueue> queue_;
    std::unique_ptr<ServerConnections> connections_;
    std::thread thread_;
};

} // namespace zeb
