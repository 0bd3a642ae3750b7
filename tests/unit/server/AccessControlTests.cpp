/*
 * Checks that every kind of route refuses a request unless its Host header names this server by a
 * loopback name and the right port, and it carries exactly one matching session header. SetUp
 * registers a route that counts the calls reaching it and writes a local file. targets gives one
 * address for the registered route, one for the local-file route and one for the start folder, so
 * each case is tried against all three.
 */
#include "ServerEnvironment.h"

namespace zeb::test {
namespace {

class AccessControlTest : public ServerTest {
protected:
    void SetUp() override {
        proxy.addCallback("guarded", [this](const HttpRequest&, const std::string&, const HttpHeaders&,
                                            std::shared_ptr<ResponseHandler> handler) {
            // Counts only calls that passed the checks; the host test expects three, one per
            // permitted host name.
            ++routeCalls;
            handler->respond(HttpResponse::text("inside", 200));
        });
        // Kept so the local-file target can name this file by its absolute path.
        filePath = profile().writeFile("guarded/file.txt", "inside");
    }
    // The three kinds of route: a registered one, the local files and the start folder.
    std::vector<std::string> targets() const {
        return {"/guarded/x", "/_file" + filePath, "/_webapp/index.html"};
    }

    int routeCalls = 0;
    std::string filePath;
};

TEST_F(AccessControlTest, OnlyThisServersLoopbackNamesArePermittedAsHost) {
    auto port = std::to_string(proxy.port());
    // A port other than the server's; it wraps to 1 at the top of the range so it can never equal
    // the server's port.
    auto otherPort = std::to_string(proxy.port() == 65535 ? 1 : proxy.port() + 1);
    struct Case {
        std::string host;
        int status;
    } cases[] = {
        {"localhost:" + port, 200},
        {"127.0.0.1:" + port, 200},
        {"[::1]:" + port, 200},
        {"evil.example:" + port, 403},
        {"localhost.evil.example:" + port, 403},
        {"localhost", 403},
        {"localhost:" + otherPort, 403},
        {"192.168.1.2:" + port, 403},
    };
    // A host with no port, another port, a non-loopback address or a name that merely starts with
    // localhost is refused just the same.
    for (const auto& c : cases) {
        for (const auto& target : targets()) {
            auto call = request(target);
            call.host = c.host;
            auto response = client.send(call);
            EXPECT_EQ(response.status, c.status) << c.host << " " << target << " " << response.error;
            if (c.status == 403) {
                // A refused answer must not carry the route's or the file's content.
                EXPECT_EQ(response.body.find("inside"), std::string::npos);
            }
        }
    }
    EXPECT_EQ(routeCalls, 3) << "only the permitted hosts reach the route";
}

TEST_F(AccessControlTest, EveryRouteRequiresTheSessionToken) {
    auto token = proxy.sessionToken();
    ASSERT_GE(token.size(), 32u) << "the session token must not be guessable";
    struct Case {
        std::optional<std::string> session;
        std::optional<std::string> cookie;
        int status;
    } cases[] = {
        {std::nullopt, std::nullopt, 403},
        {"", std::nullopt, 403},
        {"wrong", std::nullopt, 403},
        {token.substr(0, token.size() - 1), std::nullopt, 403},
        {token + "x", std::nullopt, 403},
        {" " + token + "x", std::nullopt, 403},
        // A cookie no longer admits anything: cookies reach every port of localhost.
        {std::nullopt, "zeb_session=" + token, 403},
        {token, std::nullopt, 200},
        {token, "theme=dark", 200},
    };
    for (const auto& c : cases) {
        for (const auto& target : targets()) {
            auto call = request(target);
            // Header and cookie are set separately: only the exact token in the session header
            // admits, with or without an unrelated cookie.
            call.session = c.session;
            call.cookie = c.cookie;
            auto response = client.send(call);
            EXPECT_EQ(response.status, c.status)
                << c.session.value_or("(none)") << " " << c.cookie.value_or("") << " " << target << " " << response.error;
        }
    }
    // A second session header, even one that matches, is refused: which one a layer reads is
    // not something to rely on.
    for (const auto& second : {token, std::string("wrong")}) {
        for (const auto& target : targets()) {
            auto call = request(target);
            call.session = token;
            // Adds a second X-Zeb-Session header beside the one set through call.session.
            call.headers.emplace_back("X-Zeb-Session", second);
            EXPECT_EQ(client.send(call).status, 403) << "two headers, the second " << second << " " << target;
        }
    }
}

} // namespace
} // namespace zeb::test
