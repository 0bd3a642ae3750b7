#pragma once

#include "server/LocalHttpServer.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zeb::e2e {

// A loopback web server for the pages the program opens in tests:
//   /start          redirects to /done?code=42
//   /done           a small page
//   /missing        404
//   /gate/NAME      answered only once the test has opened the gate NAME
//   /page/NAME      an HTML page the test added
//   /report?TEXT    kept for the test (what a page of this origin found out), answered 204
// Every answer allows any origin, so the page under test may fetch from it.
class TestWebServer {
public:
    TestWebServer();
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void openGate(const std::string& name);
    void addPage(const std::string& name, const std::string& html);
    // The texts of the reports received so far, in order (still escaped as sent).
    std::vector<std::string> reports();
    // Waits until a report containing the text arrived.
    bool waitForReport(const std::string& text, double seconds);
    // The request headers of the first report containing the text.
    std::optional<HttpHeaders> headersOfReport(const std::string& text);

private:
    void handle(LocalHttpServer::IncomingRequest& incoming);

    std::unique_ptr<LocalHttpServer> server_;
    int port_ = 0;
    std::mutex mutex_;
    std::set<std::string> openGates_;
    std::map<std::string, std::string> pages_;
    std::vector<std::string> reports_;
    std::vector<HttpHeaders> reportHeaders_;
    std::map<std::string, std::vector<std::shared_ptr<HttpResponder>>> waiting_;
};

} // namespace zeb::e2e
