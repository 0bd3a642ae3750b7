#pragma once

#include "server/LocalHttpServer.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace zeb::e2e {

// A loopback web server for the pages the program opens in tests:
//   /start          redirects to /done?code=42
//   /done           a small page
//   /missing        404
//   /gate/NAME      answered only once the test has opened the gate NAME
// Every answer allows any origin, so the page under test may fetch from it.
class TestWebServer {
public:
    TestWebServer();
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void openGate(const std::string& name);

private:
    void handle(LocalHttpServer::IncomingRequest& incoming);

    std::unique_ptr<LocalHttpServer> server_;
    int port_ = 0;
    std::mutex mutex_;
    std::set<std::string> openGates_;
    std::map<std::string, std::vector<std::shared_ptr<HttpResponder>>> waiting_;
};

} // namespace zeb::e2e
