#pragma once

#include "server/HttpRequest.h"
#include "server/HttpResponse.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace zeb {

class ContextQueue;

// Sends the one response of a request, from any thread; a request stays open until then.
class HttpResponder {
public:
    virtual ~HttpResponder() = default;
    virtual void send(std::optional<HttpResponse> response) = 0;
};

// A libsoup server listening on the loopback interfaces, running on a thread of its own with
// its own main context. Its handler runs on that thread for every request.
class LocalHttpServer {
public:
    struct IncomingRequest {
        HttpRequest request;
        std::shared_ptr<HttpResponder> responder;
    };
    using Handler = std::function<void(IncomingRequest&)>;
    // Whether the request's body should be read into memory, judged from its headers.
    static bool wantsBody(const HttpHeaders& headers);

    explicit LocalHttpServer(Handler handler);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Listens on the port (0: any free port); returns the port in use, or none with the error.
    std::optional<int> listen(int port, std::string* errorMessage);
    // Accepts connections from another server's listening sockets as well, so that several
    // threads take requests on one port.
    bool shareListeners(const LocalHttpServer& other, std::string* errorMessage);

private:
    static void handleMessage(SoupServer*, SoupServerMessage* message, const char* path,
                              void* query, void* self);
    void runOnServerThread(std::function<void()> work) const;
    std::vector<int> listeningDescriptors() const;

    Handler handler_;
    GMainContext* context_ = nullptr;
    // Answers given off the server thread, applied there in batches.
    std::shared_ptr<ContextQueue> serverQueue_;
    GMainLoop* loop_ = nullptr;
    SoupServer* server_ = nullptr;
    std::thread thread_;
};

} // namespace zeb
