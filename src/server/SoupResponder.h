#pragma once

#include "server/LocalHttpServer.h"

#include <atomic>
#include <memory>
#include <mutex>

typedef struct _SoupServerMessage SoupServerMessage;

namespace zeb {

class ContextQueue;

// Answers one request on its server thread: directly while the handler runs, else by resuming
// the paused message from the server thread's queue. A responder dropped without an answer
// answers 500.
class SoupResponder : public HttpResponder {
public:
    SoupResponder(SoupServerMessage* message, std::shared_ptr<ContextQueue> serverQueue);
    ~SoupResponder() override;

    void send(std::optional<HttpResponse> response) override;
    // Called by the server thread after the handler returned.
    void handlerReturned();
    // Puts the response into the message; none is 404.
    static void apply(SoupServerMessage* message, const std::optional<HttpResponse>& response);

private:
    void deliver(std::optional<HttpResponse> response);

    SoupServerMessage* message_;
    std::shared_ptr<ContextQueue> serverQueue_;
    std::atomic<bool> sent_{false};
    std::mutex mutex_;
    bool insideHandler_ = true;
    bool answered_ = false;
};

} // namespace zeb
