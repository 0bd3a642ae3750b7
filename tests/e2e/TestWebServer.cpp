#include "TestWebServer.h"

#include <stdexcept>

namespace zeb::e2e {
namespace {

HttpResponse withAnyOrigin(HttpResponse response) {
    response.setHeader("Access-Control-Allow-Origin", "*");
    return response;
}

} // namespace

TestWebServer::TestWebServer()
    : server_(std::make_unique<LocalHttpServer>([this](LocalHttpServer::IncomingRequest& incoming) { handle(incoming); })) {
    std::string error;
    auto port = server_->listen(0, &error);
    if (!port) {
        throw std::runtime_error("test web server: " + error);
    }
    port_ = *port;
}

void TestWebServer::openGate(const std::string& name) {
    std::vector<std::shared_ptr<HttpResponder>> released;
    {
        std::lock_guard lock(mutex_);
        openGates_.insert(name);
        released.swap(waiting_[name]);
    }
    for (auto& responder : released) {
        responder->send(withAnyOrigin(HttpResponse::text("open", 200)));
    }
}

void TestWebServer::handle(LocalHttpServer::IncomingRequest& incoming) {
    const std::string& path = incoming.request.path;
    if (path == "/start") {
        auto response = HttpResponse::text("moved", 302);
        response.setHeader("Location", origin() + "/done?code=42");
        incoming.responder->send(withAnyOrigin(response));
    } else if (path == "/done") {
        incoming.responder->send(withAnyOrigin(HttpResponse::data("<html><body>done</body></html>", "text/html")));
    } else if (path.rfind("/gate/", 0) == 0) {
        auto name = path.substr(6);
        std::lock_guard lock(mutex_);
        if (openGates_.count(name)) {
            incoming.responder->send(withAnyOrigin(HttpResponse::text("open", 200)));
        } else {
            waiting_[name].push_back(incoming.responder);
        }
    } else {
        incoming.responder->send(withAnyOrigin(HttpResponse::text("Not Found", 404)));
    }
}

} // namespace zeb::e2e
