/*
 * Tests how the local HTTP server defends itself. GuardedRouteTest adds a counting route to the
 * shared proxy and sends requests through HttpTestClient or RawConnection. It checks origin rules,
 * header size and body limits, 100-continue and path containment, and compares route calls with
 * expected admissions to show that refused requests never reach the handler. LimitedServerTest
 * starts its own LocalHttpServer with small limits and short timeouts to test chunked bodies, slow
 * and idle connections, floods, descriptor release and pipelining. The last two tests read
 * /proc/self/fd to check that the loopback listener binds both loopback addresses or fails, and
 * that a child process inherits no listening socket.
 */
#include "ServerEnvironment.h"

#include "server/LoopbackListener.h"
#include "support/RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace zeb::test {
namespace {

using namespace std::chrono_literals;

// A route named "hardened" on the shared proxy, so that each admitted request can be counted and
// its body echoed.
class GuardedRouteTest : public ServerTest {
protected:
    void SetUp() override {
        // Registered in every test's SetUp with this captured, so calls are counted in the running
        // fixture's routeCalls; echoing the body lets an admitted POST show what the server read.
        proxy.addCallback("hardened", [this](const HttpRequest& request, const std::string&, const HttpHeaders&,
                                             std::shared_ptr<ResponseHandler> handler) {
            ++routeCalls;
            handler->respond(HttpResponse::text("inside:" + request.body.value_or(""), 200));
        });
    }
    std::string own(const std::string& host) const { return "http://" + host + ":" + std::to_string(proxy.port()); }
    // The request line and headers of a request to the route, addressed and authorised as the
    // web view's are, without the blank line that ends them.
    std::string head(const std::string& method, bool withSession) const {
        // The Host header always names localhost and the server's port, whatever the test checks.
        std::string text = method + " /hardened/x HTTP/1.1\r\nHost: localhost:" + std::to_string(proxy.port()) + "\r\n";
        if (withSession) {
            text += sessionHeaderLine();
        }
        return text;
    }
    // Takes the three digits after "HTTP/1.1 " (offset 9) when the answer starts with that prefix;
    // an empty or foreign answer gives 0, so a missing reply fails the status comparison.
    static int statusOf(const std::string& answer) {
        return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
    }

    // The number of requests that reached the route handler.
    int routeCalls = 0;
};

TEST_F(GuardedRouteTest, OnlyDocumentsOfThisServersOriginAreServed) {
    // A port that is not this server's: the next one up, or 1024 when the server is on 65535,
    // because adding 1 would leave the port range.
    auto otherPort = std::to_string(proxy.port() == 65535 ? 1024 : proxy.port() + 1);
    // Each case is sent once as GET and once as POST, and both must get the same status; a case
    // with several headers must be refused if any one of them is foreign.
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
    } cases[] = {
        {{}, 200},
        {{{"Origin", own("localhost")}}, 200},
        {{{"Origin", own("127.0.0.1")}}, 200},
        {{{"Origin", own("[::1]")}}, 200},
        {{{"Sec-Fetch-Site", "same-origin"}}, 200},
        {{{"Sec-Fetch-Site", "none"}}, 200},
        {{{"Origin", "http://localhost:" + otherPort}}, 403},
        {{{"Origin", "https://localhost:" + std::to_string(proxy.port())}}, 403},
        {{{"Origin", "https://evil.example"}}, 403},
        {{{"Origin", "null"}}, 403},
        {{{"Origin", ""}}, 403},
        {{{"Sec-Fetch-Site", "same-site"}}, 403},
        {{{"Sec-Fetch-Site", "cross-site"}}, 403},
        {{{"Origin", own("localhost")}, {"Sec-Fetch-Site", "cross-site"}}, 403},
    };
    // Counts the sends expected to pass, so an admitted case adds 2 (GET and POST) and a refused
    // case adds nothing.
    int admitted = 0;
    for (const auto& c : cases) {
        for (const char* method : {"GET", "POST"}) {
            auto call = request("/hardened/x");
            call.method = method;
            call.headers = c.headers;
            // The POST gets a body so that the echoed answer has something to carry; GET is sent
            // without one.
            if (std::string(method) == "POST") {
                call.body = "written";
            }
            auto response = client.send(call);
            EXPECT_EQ(response.status, c.status) << method << " " << testing::PrintToString(c.headers);
            admitted += c.status == 200;
        }
    }
    // If any refused request reached the handler, routeCalls would be larger than the admitted
    // count.
    EXPECT_EQ(routeCalls, admitted) << "refused requests never reach the route";
}

// A kept-alive connection serves its next request, and a request head too large is answered.
TEST_F(GuardedRouteTest, ConnectionsStayAliveAndOversizedHeadsAreAnswered431) {
    // The start folder answers on the server's thread, so no main loop is needed here.
    auto startPage = "GET /_webapp/index.html HTTP/1.1\r\nHost: localhost:" + std::to_string(proxy.port()) +
                     "\r\n" + sessionHeaderLine();
    // The filler size decides the status: heads with 8 KiB or 60 KiB of filler are served and
    // heads with 70 KiB or 1 MiB get 431, so the head limit lies between these sizes. 8 << 10 is
    // 8192 bytes.
    struct Case {
        std::size_t fillerBytes;
        bool followUp; // sent as the second request of a kept-alive connection
        int status;
    } cases[] = {
        {8 << 10, false, 200},
        {60 << 10, false, 200},
        {70 << 10, false, 431},
        {1 << 20, false, 431},
        {70 << 10, true, 431},
        {8 << 10, true, 200},
    };
    // Each case opens its own connection, so an earlier 431 cannot affect a later case.
    for (const auto& c : cases) {
        RawConnection connection(proxy.port());
        ASSERT_TRUE(connection.connected());
        // On a follow-up case, one normal request goes first on the same connection, which shows
        // the connection stayed open for a second request.
        if (c.followUp) {
            ASSERT_TRUE(connection.send(startPage + "\r\n"));
            ASSERT_EQ(statusOf(connection.receive(5)), 200);
            // Reads the rest of the first answer up to "</html>", so its bytes are not taken for
            // the answer to the oversized request.
            connection.receive(1, "</html>");
        }
        // The client may still be sending when the answer comes; what it could send is enough.
        connection.send(startPage + "X-Filler: " + std::string(c.fillerBytes, 'a') + "\r\n\r\n");
        // statusOf looks only at the first line, so a 431 that arrives while the filler is still
        // being sent is still read correctly.
        auto answer = connection.receive(5);
        EXPECT_EQ(statusOf(answer), c.status) << c.fillerBytes << " " << c.followUp << ": " << answer.substr(0, 200);
    }
}

// Each POST announces a body but sends none. The answer must come from the head alone, or the test
// would wait for body bytes that never arrive.
TEST_F(GuardedRouteTest, RequestsAreJudgedBeforeTheirBodyIsRead) {
    struct Case {
        const char* name;
        bool withSession;
        std::string headers;
        int status;
    } cases[] = {
        {"no session, 300 MB announced", false, "Content-Length: 300000000\r\n", 403},
        {"no session, chunked", false, "Transfer-Encoding: chunked\r\n", 403},
        {"another origin", true, "Origin: https://evil.example\r\nContent-Length: 300000000\r\n", 403},
        {"over the limit", true, "Content-Length: " + std::to_string((std::size_t{128} << 20) + 1) + "\r\n", 413},
    };
    for (const auto& c : cases) {
        RawConnection connection(proxy.port());
        ASSERT_TRUE(connection.connected());
        // The head, the case's extra headers and the blank line that ends the head; no body bytes
        // follow.
        ASSERT_TRUE(connection.send(head("POST", c.withSession) + c.headers + "\r\n"));
        // No body byte is sent: the answer must come without it.
        auto answer = connection.receive(5);
        EXPECT_EQ(statusOf(answer), c.status) << c.name << ": " << answer;
        // The server must also close the connection, so it does not wait for the announced body.
        EXPECT_TRUE(connection.closedByPeer(5)) << c.name;
    }
    // None of the four cases reaches the route, including the 413 case that had a valid session.
    EXPECT_EQ(routeCalls, 0);
}

TEST_F(GuardedRouteTest, ContinueIsSentOnlyToAdmittedRequests) {
    RawConnection refused(proxy.port());
    // Without a session header the POST is refused at once: the answer is 403, not 100 Continue.
    refused.send(head("POST", false) + "Content-Length: 5\r\nExpect: 100-continue\r\n\r\n");
    auto refusal = refused.receive(5);
    EXPECT_EQ(statusOf(refusal), 403) << refusal;

    // The start folder answers on the server's thread, so no main loop is needed here.
    RawConnection admitted(proxy.port());
    // A POST to a static start file, sent with the session header, is admitted, so the server
    // sends 100 Continue and then waits for the five body bytes.
    admitted.send("POST /_webapp/index.html HTTP/1.1\r\nHost: localhost:" + std::to_string(proxy.port()) +
                  "\r\n" + sessionHeaderLine() + "Content-Length: 5\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(statusOf(admitted.receive(5)), 100);
    admitted.send("hello");
    // The 405 comes only after "hello" has been sent, which shows the server read the body before
    // it handled the request.
    EXPECT_EQ(statusOf(admitted.receive(5)), 405) << "the body was read and the request handled";
}

TEST_F(GuardedRouteTest, PathsNeverLeaveTheStartFolder) {
    // Writes a file whose text would appear if any traversal worked. Each target tries to leave
    // the start folder by doubled slashes, percent-encoded slashes or dots, backslashes or an
    // encoded NUL.
    profile().writeFile("resources/sync/secret.txt", "secret");
    for (const char* target : {"/_webapp//etc/hostname", "/_webapp///etc/hostname", "/_webapp/%2Fetc/hostname",
                               "/_webapp/%2F%2Fetc/hostname", "/_webapp/../secret.txt", "/_webapp/%2e%2e/secret.txt",
                               "/_webapp/..%2Fsecret.txt", "/_webapp/%2E%2E%2Fsecret.txt", "/_webapp/..\\secret.txt",
                               "/_webapp/%5C..%5Csecret.txt", "/_webapp/index.html%00.txt",
                               "/_webapp/%00/../../secret.txt"}) {
        auto response = get(target);
        // The response must not be 200, must not contain the secret text, and must not contain the
        // start page, whichever file the target would resolve to.
        EXPECT_NE(response.status, 200) << target;
        EXPECT_EQ(response.body.find("secret"), std::string::npos) << target;
        EXPECT_EQ(response.body.find("<html>"), std::string::npos) << target;
    }
    // A plain, valid path is still served, so the refusals above are not caused by a broken start
    // folder.
    EXPECT_EQ(get("/_webapp/index.html").status, 200);
}

// A server of its own with small limits, to reach them quickly.
class LimitedServerTest : public testing::Test {
protected:
    // Limits small enough to reach in a test: a 64 KiB body limit, 8 connections, and header, idle
    // and linger timeouts of a few hundred milliseconds.
    static ServerLimits smallLimits() {
        ServerLimits limits;
        limits.maxBodyBytes = 64 * 1024;
        limits.maxConnections = 8;
        limits.firstHeadersTimeout = 300ms;
        limits.idleTimeout = 600ms;
        limits.lingerTimeout = 300ms;
        return limits;
    }
    // The handler counts each request, records its body size (0 when there is no body) and answers
    // "ok". listen(0) lets the system pick a free port, and value_or(0) makes a failed listen stop
    // the test at ASSERT_GT.
    void start(ServerLimits limits = smallLimits()) {
        server = std::make_unique<LocalHttpServer>(
            [this](LocalHttpServer::IncomingRequest& incoming) {
                ++handled;
                bodySizes.push_back(incoming.request.body ? incoming.request.body->size() : 0);
                incoming.responder->send(HttpResponse::text("ok", 200));
            },
            nullptr, limits);
        port = server->listen(0, nullptr).value_or(0);
        ASSERT_GT(port, 0);
    }
    // Sends one GET on a new connection and reads until "ok" arrives or 5 passes, returning
    // whatever was received.
    std::string get() const {
        RawConnection connection(port);
        connection.send("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
        return connection.receive(5, "ok");
    }

    // Atomic, so reads from the test body are well-defined even if the handler increments it on
    // another thread.
    std::atomic<int> handled{0};
    std::vector<std::size_t> bodySizes;
    std::unique_ptr<LocalHttpServer> server;
    int port = 0;
};

TEST_F(LimitedServerTest, ChunkedBodiesStopAtTheLimit) {
    start();
    RawConnection connection(port);
    connection.send("POST / HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n");
    // 8192 bytes is 0x2000, which matches the "2000" chunk-size line sent before each chunk.
    std::string chunk(8192, 'x');
    std::string answer;
    // Sends up to 64 chunks (512 KiB, eight times the 64 KiB limit). It stops early once an answer
    // arrives or a send fails because the server stopped reading.
    for (int i = 0; i < 64 && answer.empty(); ++i) {
        if (!connection.send("2000\r\n" + chunk + "\r\n")) {
            break;
        }
        // A short poll between chunks, so the 413 is seen soon after the limit is crossed.
        answer = connection.receive(0.05);
    }
    // If the loop ended without an answer, waits up to 5 for the 413.
    if (answer.empty()) {
        answer = connection.receive(5);
    }
    // rfind with position 0 checks that the answer starts with "HTTP/1.1 413"; the handler must
    // not have been called.
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
    EXPECT_EQ(handled, 0);

    RawConnection within(port);
    // One 8 KiB chunk followed by the terminating zero-size chunk, well under the limit.
    within.send("POST / HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n2000\r\n" + chunk + "\r\n0\r\n\r\n");
    EXPECT_NE(within.receive(5, "ok").find("200 OK"), std::string::npos);
    ASSERT_EQ(bodySizes.size(), 1u);
    // The recorded size equals the decoded chunk (8192 bytes), so the chunk framing is not
    // included in the body.
    EXPECT_EQ(bodySizes[0], chunk.size());
}

TEST_F(LimitedServerTest, SlowHeadersAndIdleConnectionsAreClosed) {
    start();
    // The silent connection sends nothing and the partial one stops inside the Host header; both
    // must be closed within 3, well after the 300 ms header timeout.
    RawConnection silent(port);
    RawConnection partial(port);
    partial.send("GET / HTTP/1.1\r\nHost: loc");
    EXPECT_TRUE(silent.closedByPeer(3));
    EXPECT_TRUE(partial.closedByPeer(3));

    RawConnection keptAlive(port);
    keptAlive.send("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_NE(keptAlive.receive(3, "ok").find("200 OK"), std::string::npos);
    // After its answer, the kept-alive connection sends nothing more, so the 600 ms idle timeout
    // must close it.
    EXPECT_TRUE(keptAlive.closedByPeer(3)) << "an idle kept-alive connection is closed";
}

TEST_F(LimitedServerTest, AFloodOfIdleConnectionsDoesNotStopTheServer) {
    auto limits = smallLimits();
    // With both timeouts at 60 s, only evicting the longest-idle connections can make room. 200
    // connections are far more than the 8 allowed.
    limits.firstHeadersTimeout = 60s; // the flood outlasts the test unless evicted
    limits.idleTimeout = 60s;
    start(limits);
    std::vector<std::unique_ptr<RawConnection>> flood;
    for (int i = 0; i < 200; ++i) {
        flood.push_back(std::make_unique<RawConnection>(port));
    }
    // During the flood, requests are still answered: the longest idle connections make room.
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(get().find("200 OK"), std::string::npos) << i;
    }
    // After the flood connections are dropped, a normal request must still be answered.
    flood.clear();
    EXPECT_NE(get().find("200 OK"), std::string::npos);
}

// The number of entries in /proc/self/fd, used only to compare before and after.
std::size_t openDescriptors() {
    auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// A client that goes away after its answer takes its connection with it: the server does not
// hold the descriptor until the idle timeout, or a stream of short visits would exhaust them.
TEST_F(LimitedServerTest, ConnectionsTheirClientsClosedAreLetGoAtOnce) {
    auto limits = smallLimits();
    limits.idleTimeout = 60s;
    start(limits);
    // The first request runs before the baseline is taken, so descriptors opened when the server
    // starts are already counted.
    EXPECT_NE(get().find("200 OK"), std::string::npos); // the worker threads are up
    auto before = openDescriptors();
    for (int i = 0; i < 50; ++i) {
        EXPECT_NE(get().find("200 OK"), std::string::npos) << i;
    }
    // Polls for up to 3 seconds, allowing two descriptors above the baseline, because the server
    // may take a moment to release the 50 closed connections.
    auto deadline = std::chrono::steady_clock::now() + 3s;
    while (openDescriptors() > before + 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_LE(openDescriptors(), before + 2);
}

// A client may send its requests one after another without waiting, and then end its side:
// every request it sent is still answered, in order, before the connection closes.
TEST_F(LimitedServerTest, PipelinedRequestsAreAllAnsweredWhenTheClientEndsItsSide) {
    start();
    RawConnection connection(port);
    std::string request = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
    // Three requests in one write. finishSending then ends the client's side, and each request
    // must still be answered.
    connection.send(request + request + request);
    connection.finishSending();
    // The marker never appears, so the read continues until the server closes the connection or 5
    // passes, and collects all three answers.
    auto answers = connection.receive(5, "never sent");
    int answered = 0;
    // Each search starts one byte after the previous match, so every status line is counted once.
    for (auto at = answers.find("HTTP/1.1 200 OK"); at != std::string::npos; at = answers.find("HTTP/1.1 200 OK", at + 1)) {
        ++answered;
    }
    EXPECT_EQ(answered, 3) << answers;
    EXPECT_EQ(handled, 3);
}

TEST(LoopbackListener, ListensOnBothLoopbackAddressesOrNotAtAll) {
    auto listener = LoopbackListener::open(0, nullptr);
    ASSERT_TRUE(listener);
    RawConnection ipv4(listener->port());
    EXPECT_TRUE(ipv4.connected());
    // The second argument connects over IPv6, as the skip message shows; if that fails, the
    // machine has no IPv6 loopback and the test is skipped.
    RawConnection probe(listener->port(), true);
    if (!probe.connected()) {
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    }
    // On a machine with both loopbacks, the listener holds exactly two sockets.
    EXPECT_EQ(listener->sockets().size(), 2u);

    // Another process already listens on [::1]:PORT of a port free on 127.0.0.1.
    int foreign = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // IPV6_V6ONLY keeps this socket on [::1] only, so the same port number can stay free on
    // 127.0.0.1.
    int yes = 1;
    setsockopt(foreign, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    // The address has port 0 from value-initialisation, so bind takes a free port, which
    // getsockname then reads back.
    ASSERT_EQ(::bind(foreign, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(foreign, 4), 0);
    socklen_t length = sizeof address;
    getsockname(foreign, reinterpret_cast<sockaddr*>(&address), &length);
    int taken = ntohs(address.sin6_port);
    std::string error;
    EXPECT_FALSE(LoopbackListener::open(taken, &error)) << "the start must fail over to another port";
    EXPECT_NE(error.find("::1"), std::string::npos) << error;
    ::close(foreign);
}

// The socket inodes of this process's listening sockets on the port.
std::set<std::string> listeningSocketsOn(int port) {
    // Goes through every open descriptor of the process and keeps those that are listening sockets
    // on the port.
    std::set<std::string> inodes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // Each entry's file name in /proc/self/fd is the descriptor number.
        int descriptor = std::stoi(entry.path().filename().string());
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        int listening = 0;
        socklen_t size = sizeof listening;
        // Descriptors that are not sockets fail getsockname; sockets that are not listening have
        // SO_ACCEPTCONN at 0. Both are skipped.
        if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) {
            continue;
        }
        // Reads the port through sockaddr_in. sin_port sits at the same offset in sockaddr_in6, so
        // IPv6 listeners on the port are found too.
        if (ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port) == port) {
            std::error_code ignored;
            // The symlink target names the socket by inode, for example "socket:[12345]"; the
            // child's listing shows the same text for any inherited socket.
            inodes.insert(std::filesystem::read_symlink(entry.path(), ignored).string());
        }
    }
    return inodes;
}

TEST_F(ServerTest, ChildProcessesInheritNoListeningSocket) {
    auto listening = listeningSocketsOn(proxy.port());
    ASSERT_FALSE(listening.empty());
    // Writes the listing into the profile folder so it can be read back after the child exits.
    auto listing = profile().root() + "/child-fds.txt";
    // A plain fork and exec, as WebKit starts its processes: only close-on-exec protects.
    ASSERT_EQ(std::system(("ls -l /proc/self/fd/ > " + listing).c_str()), 0);
    std::ifstream lines(listing);
    int entries = 0;
    // Every line of the listing is checked against every listening inode of the server's port.
    for (std::string line; std::getline(lines, line); ++entries) {
        for (const auto& inode : listening) {
            EXPECT_EQ(line.find(inode), std::string::npos) << "inherited " << line;
        }
    }
    // More than three lines shows the listing really ran and found descriptors, so an empty file
    // cannot pass the test.
    EXPECT_GT(entries, 3) << "the child's descriptors were listed";
}

} // namespace
} // namespace zeb::test
