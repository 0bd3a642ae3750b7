#pragma once

#include "server/HttpRequest.h"
#include "server/HttpResponse.h"
#include "server/ServerLimits.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GSource GSource;

namespace zeb {

class HttpWorker;
class LoopbackListener;

// Sends the one response of a request, from any thread; a request stays open until then.
class HttpResponder {
public:
    virtual ~HttpResponder() = default;
    virtual void send(std::optional<HttpResponse> response) = 0;
};

// A libsoup server listening on the loopback addresses. One thread accepts without ever
// blocking and spreads the connections over the server's threads, each with its own main
// context; the handler runs on those threads for every request.
class LocalHttpServer {
public:
    struct IncomingRequest {
        HttpRequest request;
        std::shared_ptr<HttpResponder> responder;
    };
    using Handler = std::function<void(IncomingRequest&)>;
    // Judges a request by its method, address and headers, before its body is read; an answer
    // refuses it, none admits it. Runs on the server's threads.
    using Admission = std::function<std::optional<HttpResponse>(const HttpRequest& head)>;
    // Whether the request's body should be read into memory, judged from its headers.
    static bool wantsBody(const HttpHeaders& headers);

    explicit LocalHttpServer(Handler handler, Admission admission = nullptr, ServerLimits limits = {});
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Listens on the port (0: any free port) of every loopback address; returns the port in
    // use, or none with the error. Fails when another process holds any of those addresses.
    std::optional<int> listen(int port, std::string* errorMessage);

private:
    // Accepts every waiting connection of the listening socket, on the first worker's thread.
    void acceptAll(void* listeningSocket);
    void pauseAccepting();
    void startAccepting();
    HttpWorker& leastBusyWorker() const;

    Handler handler_;
    Admission admission_;
    ServerLimits limits_;
    std::vector<std::unique_ptr<HttpWorker>> workers_;
    std::unique_ptr<LoopbackListener> listener_;
    std::vector<GSource*> acceptSources_; // on the first worker's context
};

} // namespace zeb
