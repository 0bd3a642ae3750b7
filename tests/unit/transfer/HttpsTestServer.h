#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace zeb::test {

// A loopback HTTPS server for tests, with a certificate for localhost and 127.0.0.1 issued by
// the test authority (set ZEB_EXTRA_CA_FILE to `authorityFile()` before the client starts). It
// runs on a thread of its own, records every request and answers through per-path handlers.
class HttpsTestServer {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;
    struct Request {
        std::string method;
        std::string path;
        std::string query;
        std::string target; // path and query as the client wrote them, escapes kept
        Headers headers;
        std::string body;
        // The first value of a header, name in any letter case.
        std::optional<std::string> header(const std::string& name) const;
    };
    struct Reply {
        int status = 200;
        std::string contentType = "text/plain";
        std::string body;
        Headers headers;
        bool stall = false;   // never answer
        std::string filePath; // the body is this file's bytes
    };
    using Handler = std::function<Reply(const Request&)>;

    static std::string authorityFile();
    // Points the program's HTTP clients at the test authority; call before they are created.
    static void trustTestAuthority();

    explicit HttpsTestServer(bool useTls = true);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    void route(const std::string& path, Handler handler);
    int port() const { return port_; }
    // "https://localhost:PORT" + path ("http://" without TLS).
    std::string url(const std::string& path) const;
    // "localhost:PORT" + path, as it follows the proxy route.
    std::string hostAndPath(const std::string& path) const;
    std::vector<Request> requests() const;

private:
    static void handleMessage(SoupServer*, SoupServerMessage* message, const char* path, void*, void* self);
    void runOnServerThread(const std::function<void()>& work);

    bool useTls_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    SoupServer* server_ = nullptr;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::vector<Request> requests_;
    std::vector<SoupServerMessage*> stalled_;
};

} // namespace zeb::test
