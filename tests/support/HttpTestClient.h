#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zeb::test {

struct HttpTestRequest {
    std::string method = "GET";
    std::string target = "/";          // path and query, sent as given
    std::optional<std::string> host;   // the Host header; "localhost:PORT" when unset
    std::optional<std::string> cookie; // the Cookie header, sent only when set
    std::optional<std::string> session; // the local server's session header, sent only when set
    std::vector<std::pair<std::string, std::string>> headers; // further headers, in order
    std::optional<std::string> body;   // sent with its Content-Length
};

struct HttpTestResponse {
    int status = 0;    // 0 when no answer arrived; `error` says why
    std::string error;
    std::vector<std::pair<std::string, std::string>> headers; // in the order received
    std::string body;  // decoded when it came chunked

    // The values of the header (name in any letter case) joined by ", "; none when absent.
    std::optional<std::string> header(const std::string& name) const;
};

// A small HTTP/1.1 client over a plain loopback socket for tests of the local server. The
// exchange runs on a worker thread while the calling (main) thread keeps running the main
// queue, so route handlers that run there can answer.
class HttpTestClient {
public:
    explicit HttpTestClient(int port, double timeoutSeconds = 10);

    HttpTestResponse send(const HttpTestRequest& request) const;
    // The exchange itself, on the calling thread, without running the main queue.
    HttpTestResponse exchange(const HttpTestRequest& request) const;
    int port() const { return port_; }

private:
    int port_;
    double timeoutSeconds_;
};

} // namespace zeb::test
