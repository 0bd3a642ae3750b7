/*
 * A local HTTP server for the end-to-end pages, listening on a port the system chooses. handle
 * routes each request. /start redirects to /done; /page/NAME serves HTML added by addPage; /report
 * records the query string and headers. /gate/NAME answers at once when the gate is open,
 * otherwise it holds the responder until openGate. Pages, reports, headers, open gates and held
 * responders are shared between handle and the test-facing methods, and one mutex guards them all.
 */
#include "TestWebServer.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace zeb::e2e {
namespace {

HttpResponse withAnyOrigin(HttpResponse response) {
    // Lets pages from another origin read these responses.
    response.setHeader("Access-Control-Allow-Origin", "*");
    return response;
}

} // namespace

TestWebServer::TestWebServer()
    : server_(std::make_unique<LocalHttpServer>([this](LocalHttpServer::IncomingRequest& incoming) { handle(incoming); })) {
    std::string error;
    // Port 0 lets the system pick a free port; failure throws, so no object exists without a port.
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
        // Marking the gate open and taking its waiters happen under one lock, so a request is
        // either held and released here or finds the gate open. The responses themselves are sent
        // outside the lock.
        released.swap(waiting_[name]);
    }
    for (auto& responder : released) {
        responder->send(withAnyOrigin(HttpResponse::text("open", 200)));
    }
}

void TestWebServer::addPage(const std::string& name, const std::string& html) {
    std::lock_guard lock(mutex_);
    pages_[name] = html;
}

std::vector<std::string> TestWebServer::reports() {
    std::lock_guard lock(mutex_);
    return reports_;
}

bool TestWebServer::waitForReport(const std::string& text, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Each pass copies the list under the lock. Passes repeat every 50 ms until one report
        // contains the text as a substring.
        for (const auto& report : reports()) {
            if (report.find(text) != std::string::npos) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::optional<HttpHeaders> TestWebServer::headersOfReport(const std::string& text) {
    std::lock_guard lock(mutex_);
    for (std::size_t index = 0; index < reports_.size(); ++index) {
        if (reports_[index].find(text) != std::string::npos) {
            // Reports and their headers are appended together in handle, so a report and its
            // headers share an index. The first matching report wins.
            return reportHeaders_[index];
        }
    }
    return std::nullopt;
}

void TestWebServer::handle(LocalHttpServer::IncomingRequest& incoming) {
    const std::string& path = incoming.request.path;
    if (path == "/start") {
        auto response = HttpResponse::text("moved", 302);
        response.setHeader("Location", origin() + "/done?code=42");
        incoming.responder->send(withAnyOrigin(response));
    } else if (path == "/done") {
        incoming.responder->send(withAnyOrigin(HttpResponse::data("<html><body>done</body></html>", "text/html")));
    } else if (path.rfind("/page/", 0) == 0) {
        std::lock_guard lock(mutex_);
        // The path after "/page/" (6 characters) names the page. These responses carry no
        // Access-Control-Allow-Origin header.
        auto found = pages_.find(path.substr(6));
        incoming.responder->send(found == pages_.end() ? HttpResponse::text("Not Found", 404)
                                                       : HttpResponse::data(found->second, "text/html; charset=utf-8"));
    } else if (path == "/report") {
        std::lock_guard lock(mutex_);
        // Only the query string is kept as the report's text. The answer is an empty 204.
        reports_.push_back(incoming.request.query);
        reportHeaders_.push_back(incoming.request.headers);
        incoming.responder->send(withAnyOrigin(HttpResponse::text("", 204)));
    } else if (path.rfind("/gate/", 0) == 0) {
        auto name = path.substr(6);
        std::lock_guard lock(mutex_);
        if (openGates_.count(name)) {
            incoming.responder->send(withAnyOrigin(HttpResponse::text("open", 200)));
        } else {
            // This responder stays unanswered until openGate names this gate.
            waiting_[name].push_back(incoming.responder);
        }
    } else {
        incoming.responder->send(withAnyOrigin(HttpResponse::text("Not Found", 404)));
    }
}

} // namespace zeb::e2e
