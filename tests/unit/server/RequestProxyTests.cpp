/*
 * Sends requests to the test server from ServerTest to check the request proxy: its published
 * port, the start folder, range requests, the local-file route, registered routes, and that each
 * request is answered once. Routes are registered with addCallback under a first path word; the
 * route gets the method, the rest of the path, the query, headers and body on the main thread, and
 * answers through a shared ResponseHandler. Answers from routes and the local-file route carry
 * Access-Control headers for the editor's origin, while start-folder files carry none.
 */
#include "ServerEnvironment.h"

#include "bridge/LocalURL.h"
#include "bridge/ValueEncoding.h"
#include "core/AppDirectories.h"
#include "core/DeviceStorageManager.h"
#include "core/files/FileContents.h"
#include "core/LocalServerAddress.h"
#include "core/queues/MainQueue.h"
#include "support/StuckFifo.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace zeb::test {
namespace {

// What a registered route received.
struct Received {
    // Lets each case check that its route ran exactly once.
    int calls = 0;
    // Whether the route ran on the main queue's thread.
    bool onMainThread = false;
    std::string method;
    std::string remainingPath;
    std::string query;
    HttpHeaders headers;
    std::optional<std::string> body;
};

TEST_F(ServerTest, ThePortIsPublishedAndKeptInTheSettings) {
    ASSERT_GT(proxy.port(), 0);
    // The listening port must be the one published to the rest of the program, to device storage
    // and to the settings file.
    EXPECT_EQ(LocalServerAddress::port(), proxy.port());
    EXPECT_EQ(DeviceStorageManager::shared().integer(DeviceStorageKey::proxyPort), proxy.port());
    auto stored = nlohmann::json::parse(FileContents::read(AppDirectories::settingsFile()).value_or(""), nullptr, false);
    // The settings file keeps the port under ZEProxyPort.
    EXPECT_EQ(stored.value("ZEProxyPort", 0), proxy.port());
}

TEST(RequestProxyPort, OnlyAWholeUnprivilegedPortIsTriedAgain) {
    // A stored port is reused only if it is an integer from 1024 to 65535; 80, 70000, 3.5, even
    // 8080.0, strings, booleans and null all give 0.
    const std::pair<nlohmann::json, int> cases[] = {
        {8080, 8080}, {1024, 1024}, {65535, 65535}, {70000, 0}, {65536, 0}, {80, 0},   {-1, 0},
        {3.5, 0},     {8080.0, 0},  {"8080", 0},    {true, 0},  {nullptr, 0}, {0, 0},
    };
    for (const auto& [stored, port] : cases) {
        EXPECT_EQ(RequestProxy::portToListenOn(stored), port) << stored.dump();
    }
}

TEST_F(ServerTest, AnotherServerCannotTakeThePortInUse) {
    // What the start-up retry relies on: listening on a taken port reports an error.
    LocalHttpServer other([](LocalHttpServer::IncomingRequest&) {});
    std::string error;
    // Listening on the taken port gives no port and fills in the error.
    EXPECT_EQ(other.listen(proxy.port(), &error), std::nullopt);
    EXPECT_FALSE(error.empty());
    // Port 0 asks for any free port, which must differ from the one in use.
    auto freePort = other.listen(0, &error);
    ASSERT_TRUE(freePort);
    EXPECT_NE(*freePort, proxy.port());
}

TEST_F(ServerTest, TheStartFolderIsServedWithoutAccessControlHeaders) {
    auto page = get("/_webapp/index.html");
    ASSERT_EQ(page.status, 200) << page.error;
    EXPECT_EQ(page.body, "<html><body>test</body></html>");
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.header("Access-Control-Allow-Origin"), std::nullopt);
    EXPECT_EQ(page.header("Access-Control-Allow-Credentials"), std::nullopt);
    // Never cached: the editor's files change with updates.
    ASSERT_TRUE(page.header("Cache-Control"));
    EXPECT_NE(page.header("Cache-Control")->find("no-cache"), std::string::npos);

    // Files under resources/sync/webapp appear below /_webapp.
    profile().writeFile("resources/sync/webapp/js/app.js", "console.log(1);");
    auto script = get("/_webapp/js/app.js");
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.body, "console.log(1);");

    EXPECT_EQ(get("/_webapp/missing.html").status, 404);
    // Nothing outside the start folder is reachable through it.
    profile().writeFile("resources/sync/secret.txt", "secret");
    // Plain and percent-encoded dot-dot segments must not reach resources/sync/secret.txt; any
    // status but 200 will do, as long as the content does not leak.
    for (const char* outside : {"/_webapp/../secret.txt", "/_webapp/%2e%2e/secret.txt", "/_webapp/..%2fsecret.txt"}) {
        auto response = get(outside);
        EXPECT_NE(response.status, 200) << outside;
        EXPECT_EQ(response.body.find("secret"), std::string::npos) << outside;
    }
}

TEST_F(ServerTest, TheStartFolderAnswersRangeRequests) {
    profile().writeFile("resources/sync/webapp/range.txt", "0123456789");
    auto whole = get("/_webapp/range.txt");
    ASSERT_EQ(whole.status, 200) << whole.error;
    EXPECT_EQ(whole.body, "0123456789");

    auto part = request("/_webapp/range.txt");
    part.headers.emplace_back("Range", "bytes=2-5");
    auto response = client.send(part);
    EXPECT_EQ(response.status, 206);
    EXPECT_EQ(response.body, "2345");
    // The range end is inclusive, so 2-5 is four bytes, and Content-Range gives the total length,
    // 10.
    EXPECT_EQ(response.header("Content-Range"), "bytes 2-5/10");
}

TEST_F(ServerTest, RangesBeyondTheFileAreNotSatisfiable) {
    profile().writeFile("resources/sync/webapp/range.txt", "0123456789");
    struct Case {
        const char* range;
        int status;
        const char* body;
        const char* contentRange;
    };
    const Case cases[] = {
        {"bytes=99999999999999999999-", 416, nullptr, "bytes */10"},
        {"bytes=18446744073709551615-", 416, nullptr, "bytes */10"},
        {"bytes=10-", 416, nullptr, "bytes */10"},
        {"bytes=4-99999999999999999999", 206, "456789", "bytes 4-9/10"},
        {"bytes=-99999999999999999999", 206, "0123456789", "bytes 0-9/10"},
        {"bytes=-3", 206, "789", "bytes 7-9/10"},
        {"bytes=5-2", 200, "0123456789", nullptr},
        {"lines=1-2", 200, "0123456789", nullptr},
    };
    for (const auto& c : cases) {
        auto part = request("/_webapp/range.txt");
        part.headers.emplace_back("Range", c.range);
        auto response = client.send(part);
        EXPECT_EQ(response.status, c.status) << c.range;
        if (c.body) {
            EXPECT_EQ(response.body, c.body) << c.range;
        }
        // Content-Range must be absent when a case expects none.
        EXPECT_EQ(response.header("Content-Range"),
                  c.contentRange ? std::optional<std::string>(c.contentRange) : std::nullopt)
            << c.range;
    }
}

TEST_F(ServerTest, TheLocalFileRouteServesFilesByTheirAbsolutePath) {
    // Built with an explicit length so its zero bytes are kept; the body must come back byte for
    // byte.
    const std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // A folder name with a space checks that the address LocalURL builds is decoded back to the
    // same path.
    auto path = profile().writeFile("pictures/holiday 2024/a.png", bytes);

    // The address a LocalURL answer gives the page for the file.
    auto encoded = nlohmann::json::parse(encodeValue(LocalURL::forFile(path))).get<std::string>();
    auto origin = "http://localhost:" + std::to_string(proxy.port());
    ASSERT_EQ(encoded.rfind(origin + "/_file/", 0), 0u) << encoded;
    // get takes a path, so the origin is cut off before sending.
    auto picture = get(encoded.substr(origin.size()));
    ASSERT_EQ(picture.status, 200) << encoded << " " << picture.error;
    EXPECT_EQ(picture.body, bytes);
    EXPECT_EQ(picture.header("Content-Type"), "image/png");
    EXPECT_EQ(picture.header("Access-Control-Allow-Origin"), "http://localhost:8080");
    EXPECT_EQ(picture.header("Access-Control-Allow-Credentials"), "true");

    StuckFifo fifo(profile().root() + "/pictures/fifo.png");
    for (auto missing : {"/_file" + profile().root() + "/pictures/none.png", "/_file" + profile().root() + "/pictures",
                         "/_file" + fifo.path(), std::string("/_file/dev/zero")}) {
        auto response = get(missing);
        EXPECT_EQ(response.status, 404) << missing;
        EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "http://localhost:8080") << missing;
        EXPECT_EQ(response.header("Access-Control-Allow-Credentials"), "true") << missing;
    }
    EXPECT_FALSE(fifo.blockedSomeone());
}

TEST_F(ServerTest, ARegisteredRouteGetsTheRemainingPathHeadersAndBodyOnTheMainThread) {
    Received received;
    proxy.addCallback("echo", [&](const HttpRequest& request, const std::string& remainingPath,
                                  const HttpHeaders& headers, std::shared_ptr<ResponseHandler> handler) {
        ++received.calls;
        received.onMainThread = MainQueue::isMainThread();
        received.method = request.method;
        received.remainingPath = remainingPath;
        received.query = request.query;
        received.headers = headers;
        received.body = request.body;
        handler->addedHeaders()["Set-Cookie"] = {"a=1; Path=/", "b=2; Path=/; HttpOnly"};
        handler->addedHeaders()["X-Route"] = {"echo"};
        // The route's own Access-Control-Allow-Origin of * is replaced by the server's value, as
        // the checks below expect.
        handler->addedHeaders()["Access-Control-Allow-Origin"] = {"*"};
        // Echoes the body, or none when there is none, so the response shows what the route
        // received.
        handler->respond(HttpResponse::data(request.body.value_or("none"), "application/json", 201));
    });

    // The remaining path is what follows the route word: /echo gives an empty path, /echo/ gives
    // /; the query arrives without its ?, and a body with a zero byte must arrive whole.
    struct Case {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        std::optional<std::string> body;
        std::string remainingPath;
        std::string query;
    } cases[] = {
        {"GET", "/echo/fonts/a.woff?v=2", {}, std::nullopt, "/fonts/a.woff", "v=2"},
        {"GET", "/echo", {}, std::nullopt, "", ""},
        {"GET", "/echo/", {}, std::nullopt, "/", ""},
        {"POST", "/echo/save", {{"Content-Type", "application/json"}}, R"({"title":"Summer"})", "/save", ""},
        {"PUT", "/echo/raw", {}, std::string("x\0y", 3), "/raw", ""},
    };
    for (const auto& c : cases) {
        received = Received();
        auto call = request(c.target);
        call.method = c.method;
        call.headers = c.headers;
        call.body = c.body;
        auto response = client.send(call);

        ASSERT_EQ(received.calls, 1) << c.target;
        EXPECT_TRUE(received.onMainThread);
        EXPECT_EQ(received.method, c.method);
        EXPECT_EQ(received.remainingPath, c.remainingPath) << c.target;
        EXPECT_EQ(received.query, c.query) << c.target;
        EXPECT_EQ(received.body, c.body) << c.target;
        // Header names reach the route lowercased, each with its list of values; host is present
        // in every case.
        EXPECT_EQ(received.headers["host"], std::vector<std::string>{"localhost:" + std::to_string(proxy.port())});
        for (const auto& [name, value] : c.headers) {
            std::string lower = name;
            for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(received.headers[lower], std::vector<std::string>{value}) << name;
        }

        EXPECT_EQ(response.status, 201) << c.target << " " << response.error;
        EXPECT_EQ(response.body, c.body.value_or("none"));
        EXPECT_EQ(response.header("Content-Type"), "application/json");
        // Both Set-Cookie values arrive joined by a comma, in the order they were added.
        EXPECT_EQ(response.header("Set-Cookie"), "a=1; Path=/, b=2; Path=/; HttpOnly");
        EXPECT_EQ(response.header("X-Route"), "echo");
        EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "http://localhost:8080");
        EXPECT_EQ(response.header("Access-Control-Allow-Credentials"), "true");
    }
}

TEST_F(ServerTest, UnknownRouteWordsReachNoHandler) {
    int calls = 0;
    proxy.addCallback("known", [&](const HttpRequest&, const std::string&, const HttpHeaders&,
                                   std::shared_ptr<ResponseHandler> handler) {
        ++calls;
        handler->respond(HttpResponse::text("known", 200));
    });
    // The route word must match a whole first segment: knownx does not reach known, and the root,
    // the bare start-folder word and _data all answer 404.
    for (const char* target : {"/nosuch/x", "/knownx/y", "/", "/_webapp", "/_data/x.json"}) {
        EXPECT_EQ(get(target).status, 404) << target;
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(get("/known/y").status, 200);
    EXPECT_EQ(calls, 1);
}

TEST_F(ServerTest, ALaterRegistrationReplacesTheEarlierOne) {
    auto answering = [](std::string text) {
        return [text](const HttpRequest&, const std::string&, const HttpHeaders&,
                      std::shared_ptr<ResponseHandler> handler) { handler->respond(HttpResponse::text(text, 200)); };
    };
    proxy.addCallback("twice", answering("first"));
    // Registering a word again replaces its handler rather than adding a second.
    proxy.addCallback("twice", answering("second"));
    EXPECT_EQ(get("/twice/x").body, "second");
}

TEST_F(ServerTest, EveryRequestIsAnsweredOnceWhereverTheHandlerCompletes) {
    std::vector<std::thread> workers;
    proxy.addCallback("later", [&](const HttpRequest&, const std::string&, const HttpHeaders&,
                                   std::shared_ptr<ResponseHandler> handler) {
        // The handler is shared with the worker, so the answer can come after the route returns
        // and from another thread; the worker's second respond is ignored.
        workers.emplace_back([handler] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            handler->respond(HttpResponse::text("from a worker", 200));
            handler->respond(HttpResponse::text("ignored", 500));
        });
    });
    // This route drops its handler without answering, so the client gets the handler's fallback
    // 500.
    proxy.addCallback("dropped", [](const HttpRequest&, const std::string&, const HttpHeaders&,
                                    std::shared_ptr<ResponseHandler>) {});

    auto later = get("/later/x");
    EXPECT_EQ(later.status, 200);
    EXPECT_EQ(later.body, "from a worker");
    auto dropped = get("/dropped/x");
    EXPECT_EQ(dropped.status, 500);
    EXPECT_EQ(dropped.header("Access-Control-Allow-Origin"), "http://localhost:8080");
    // Joined at the end so no worker outlives the vector or the test.
    for (auto& worker : workers) {
        worker.join();
    }
}

} // namespace
} // namespace zeb::test
