/*
 * Tests AjaxProxy through the shared RequestProxy. Requests to /__zeb_proxy/ followed by a host
 * and path are forwarded to an HTTPS test server. The tests check what that server receives and
 * what the page gets back, including status, body, cross-origin headers, rewritten cookies and
 * decoded gzip bodies. They also cover redirect rules, the locally answered load/save host, cookie
 * date formatting and Accept matching in ResponseValidation. The fixture creates the projects
 * folder, routes /echo, and holds one proxy whose load/save object reports the profile's picture
 * folder.
 */
#include "TransferTest.h"

#include "core/files/FileContents.h"
#include "core/LocalSessionHeader.h"
#include "core/UserAgent.h"
#include "server/AjaxProxy.h"
#include "server/LoadSaveModuleWebObject.h"
#include "server/RequestProxy.h"
#include "transfer/ResponseValidation.h"
#include "support/HttpTestClient.h"

#include <zlib.h>

#include <filesystem>

namespace zeb::test {
namespace {

std::string gzipped(const std::string& text) {
    z_stream stream{};
    // A window-bits value of 15 + 16 makes zlib write a gzip wrapper rather than a zlib one.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The buffer is sized from deflateBound plus slack, so a single Z_FINISH call can complete the
    // stream; it is then cut to total_out.
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Compares header names case-insensitively and keeps every occurrence, since repeated headers such
// as Set-Cookie each carry a value.
std::vector<std::string> valuesOf(const HttpTestResponse& response, const std::string& name) {
    std::vector<std::string> values;
    for (const auto& [headerName, value] : response.headers) {
        if (strcasecmp(headerName.c_str(), name.c_str()) == 0) {
            values.push_back(value);
        }
    }
    return values;
}

class AjaxProxyTest : public TransferTest {
protected:
    AjaxProxyTest() {
        std::filesystem::create_directories(loadSaveFolder + "/projects");
        // /echo replies with method, query and body joined by colons, so a test can read what
        // arrived from the response body alone.
        server.route("/echo", [](const HttpsTestServer::Request& request) {
            HttpsTestServer::Reply reply;
            reply.contentType = "application/json; charset=utf-8";
            reply.body = request.method + ":" + request.query + ":" + request.body;
            reply.headers = {{"X-Remote", "yes"}};
            return reply;
        });
    }

    // Every request carries the cookie theme=dark and the local session token; the tests check the
    // cookie is forwarded and the token is not.
    HttpTestResponse send(const std::string& method, const std::string& target,
                          std::vector<std::pair<std::string, std::string>> headers = {},
                          const std::optional<std::string>& body = std::nullopt) {
        HttpTestRequest request;
        request.method = method;
        request.target = target;
        request.cookie = "theme=dark";
        request.session = RequestProxy::shared().sessionToken();
        request.headers = std::move(headers);
        request.body = body;
        return client.send(request);
    }
    // Builds the proxy path by appending the test server's host and path after the proxy prefix.
    std::string proxied(const std::string& path) const { return "/__zeb_proxy/" + server.hostAndPath(path); }

    std::string loadSaveFolder = profile.root() + "/pictures/Zeb";
    // The proxy is kept for the fixture's lifetime; its load/save object always reports
    // loadSaveFolder.
    std::shared_ptr<AjaxProxy> proxy = AjaxProxy::create(std::make_shared<LoadSaveModuleWebObject>(
        [folder = loadSaveFolder] { return std::optional<std::string>(folder); }));
    HttpTestClient client{RequestProxy::shared().port(), 30};
};

TEST_F(AjaxProxyTest, ForwardsMethodBodyAndHeadersAndAnswersWithTheRemoteResponse) {
    struct Case {
        std::string method;
        std::optional<std::string> body;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    for (const auto& [method, body, headers] : std::vector<Case>{
             {"GET", std::nullopt, {{"X-Custom", "1"}, {"Referer", "http://localhost:8080/sync/webapp/index.html"}}},
             {"POST", R"({"a":[1,2]})", {{"X-Custom", "1"}, {"Content-Type", "application/json"}}},
         }) {
        // The query, including the escaped blank, must reach the remote server unchanged.
        auto response = send(method, proxied("/echo?c=1&d=%20"), headers, body);
        EXPECT_EQ(response.status, 200) << method << response.error;
        EXPECT_EQ(response.body, method + ":c=1&d=%20:" + body.value_or(""));
        EXPECT_EQ(response.header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(response.header("X-Remote"), "yes");
        // The allowed origin is the local page's origin, with credentials allowed.
        EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "http://localhost:8080");
        EXPECT_EQ(response.header("Access-Control-Allow-Credentials"), "true");

        auto remote = server.requests().back();
        EXPECT_EQ(remote.method, method);
        EXPECT_EQ(remote.path, "/echo");
        // The Host header names the remote server, while the session header, the proxy marker and
        // the local Referer are dropped.
        EXPECT_EQ(remote.header("Host"), server.hostAndPath(""));
        EXPECT_EQ(remote.header("X-Custom"), "1");
        EXPECT_EQ(remote.header("Cookie"), "theme=dark");
        EXPECT_FALSE(remote.header(localSessionHeader)) << "the session token stays local";
        EXPECT_EQ(remote.header("__zeb_proxy"), std::nullopt);
        EXPECT_EQ(remote.header("Referer"), std::nullopt) << "the local server's address stays local";
        if (body) {
            EXPECT_EQ(remote.body, *body);
            EXPECT_EQ(remote.header("Content-Type"), "application/json");
            // A forwarded body keeps its Content-Type and gets a Content-Length equal to its size.
            EXPECT_EQ(remote.header("Content-Length"), std::to_string(body->size()));
        }
    }
}

TEST_F(AjaxProxyTest, AppendsTheApplicationUserAgentUnlessItIsThere) {
    const std::string agent = applicationUserAgent();
    struct Case {
        std::optional<std::string> incoming;
        std::string forwarded;
    };
    for (const auto& [incoming, forwarded] : std::vector<Case>{
             // A blank before the agent: header values lose leading blanks on the wire.
             {std::nullopt, agent},
             {"Browser/1.0", "Browser/1.0 " + agent},
             {"Browser/1.0 " + agent, "Browser/1.0 " + agent},
         }) {
        std::vector<std::pair<std::string, std::string>> headers;
        if (incoming) {
            headers.emplace_back("User-Agent", *incoming);
        }
        ASSERT_EQ(send("GET", proxied("/echo"), headers).status, 200);
        // The application agent is appended once, after any browser agent, and is not appended
        // again if already present.
        EXPECT_EQ(server.requests().back().header("User-Agent"), forwarded);
    }
}

TEST_F(AjaxProxyTest, RewritesCookiesForThePageAndDropsTheEncoding) {
    server.route("/cookies", [](const auto&) {
        HttpsTestServer::Reply reply;
        reply.body = "with cookies";
        reply.headers = {{"Set-Cookie", "a=1; Path=/p; Secure; HttpOnly"},
                         {"Set-Cookie", "b=2; Expires=Wed, 01 Jan 2031 10:00:00 GMT; Max-Age=bad"},
                         {"Set-Cookie", "c=3; Domain=elsewhere.example"}};
        return reply;
    });
    auto response = send("GET", proxied("/cookies"));
    // Path is forced to /, Secure is dropped, a cookie with a Domain is dropped entirely, an
    // invalid Max-Age is dropped, and Expires is rewritten ending in UTC.
    EXPECT_EQ(valuesOf(response, "Set-Cookie"),
              (std::vector<std::string>{"a=1; Path=/; HttpOnly", "b=2; Path=/; Expires=Wed, 01 Jan 2031 10:00:00 UTC"}));

    const std::string text(20000, 'z');
    server.route("/gzip", [&](const auto&) {
        HttpsTestServer::Reply reply;
        reply.body = gzipped(text);
        reply.headers = {{"Content-Encoding", "gzip"}};
        return reply;
    });
    // The proxy decodes the gzip body even though the page asked for br, removes Content-Encoding
    // and sets Content-Length to the decoded 20000 bytes.
    auto decoded = send("GET", proxied("/gzip"), {{"Accept-Encoding", "br"}});
    EXPECT_EQ(decoded.status, 200);
    EXPECT_EQ(decoded.body, text);
    EXPECT_EQ(decoded.header("Content-Encoding"), std::nullopt);
    EXPECT_EQ(decoded.header("Content-Length"), std::to_string(text.size()));
}

TEST_F(AjaxProxyTest, PassesRemoteStatusesOnAndAnswers502WithoutAResponse) {
    server.route("/missing", [](const auto&) {
        HttpsTestServer::Reply reply;
        reply.status = 404;
        reply.body = "no such thing";
        return reply;
    });
    server.route("/empty", [](const auto&) {
        HttpsTestServer::Reply reply;
        reply.status = 204;
        return reply;
    });
    std::string closedHost;
    {
        // The server is destroyed when this scope ends, so its address no longer answers and the
        // proxy gets no response from it.
        HttpsTestServer closed;
        closedHost = closed.hostAndPath("/gone");
    }
    // LogLines collects log output while in scope; the check after the loop requires the given
    // line to have been logged during these requests.
    LogLines log;
    struct Case {
        std::string target;
        int status;
        std::string body;
    };
    for (const auto& [target, status, body] : std::vector<Case>{
             {proxied("/missing"), 404, "no such thing"},
             {proxied("/empty"), 204, ""},
             {"/__zeb_proxy/" + closedHost, 502, "Bad Gateway: no response from the remote server"},
             {"/__zeb_proxy", 404, "Missing Original URL"},
             {"/__zeb_proxy/", 404, "Missing Original URL"},
         }) {
        auto response = send("GET", target);
        EXPECT_EQ(response.status, status) << target << " " << response.error;
        EXPECT_EQ(response.body, body) << target;
        // Every answer, including the proxy's own errors, carries the allowed origin.
        EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "http://localhost:8080") << target;
    }
    EXPECT_TRUE(logged(log, "Invlaid headers"));
}

TEST_F(AjaxProxyTest, TheLoadSaveHostIsAnsweredLocally) {
    // The host container.projects is handled by the load/save object: the POST writes the body
    // under loadSaveFolder and answers with the saved path.
    auto saved = send("POST", "/__zeb_proxy/container.projects/projects/p.json", {{"Content-Type", "application/json"}},
                      R"({"title":"x"})");
    EXPECT_EQ(saved.status, 200);
    EXPECT_EQ(saved.body, "/projects/p.json");
    EXPECT_EQ(saved.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(saved.header("Access-Control-Allow-Origin"), "http://localhost:8080");
    EXPECT_EQ(FileContents::read(loadSaveFolder + "/projects/p.json"), R"({"title":"x"})");

    auto listed = send("GET", "/__zeb_proxy/container.projects/projects/?ext=json");
    EXPECT_EQ(listed.body, R"({"files":["p.json"]})");
    // The remote server must not have received any request.
    EXPECT_TRUE(server.requests().empty());
}

TEST(CookieDateFormatter, WritesUTCWithEnglishNames) {
    // Seconds since the epoch are formatted in UTC with English day and month names; zero gives
    // the epoch itself.
    EXPECT_EQ(AjaxProxy::cookieDateFormatter().string(1748944800), "Tue, 03 Jun 2025 10:00:00 UTC");
    EXPECT_EQ(AjaxProxy::cookieDateFormatter().string(0), "Thu, 01 Jan 1970 00:00:00 UTC");
}

} // namespace
} // namespace zeb::test

namespace zeb::test {
namespace {

TEST_F(AjaxProxyTest, TheRemoteServerReceivesThePathAndQueryBytesThePageAskedFor) {
    // Escaped slashes, hashes, percent signs and multibyte characters in the path and query must
    // reach the remote server exactly as sent, neither decoded nor normalised.
    for (const std::string target : {"/plain/path?x=1", "/a%2Fb%3Fc%23d%25e%20f?q=%26y%3Dz", "/x/%2F%2Fetc?%23frag",
                                     "/caf%C3%A9/x%3By?a=%2B%20b"}) {
        auto before = server.requests().size();
        send("GET", "/__zeb_proxy/" + server.hostAndPath(target));
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1) << target;
        EXPECT_EQ(requests.back().target, target);
    }
}

TEST_F(AjaxProxyTest, RedirectsAreFollowedOnlyToHttpsAddresses) {
    HttpsTestServer plainLocal(false);
    plainLocal.route("/private", [](const HttpsTestServer::Request&) {
        HttpsTestServer::Reply reply;
        reply.body = "local secret";
        return reply;
    });
    auto redirectTo = [](const std::string& location, int status = 302) {
        return [location, status](const HttpsTestServer::Request&) {
            HttpsTestServer::Reply reply;
            reply.status = status;
            reply.headers = {{"Location", location}};
            return reply;
        };
    };
    server.route("/to-local", redirectTo(plainLocal.url("/private")));
    server.route("/to-https", redirectTo(server.url("/echo"), 307));
    server.route("/relative", redirectTo("/echo?moved=1", 301));
    server.route("/see-other", redirectTo(server.url("/echo"), 303));
    server.route("/loop", redirectTo("/loop"));

    // A redirect to a plain-HTTP address gives 502 without contacting it, so the local service's
    // body can't leak.
    auto local = send("GET", proxied("/to-local"));
    EXPECT_EQ(local.status, 502);
    EXPECT_EQ(local.body.find("local secret"), std::string::npos);
    EXPECT_TRUE(plainLocal.requests().empty()) << "the proxy reached a local http service";

    // A 307 keeps method and body, a relative Location resolves against the same server, and a 303
    // turns into a GET without a body. A redirect that points to itself ends in 502.
    auto followed = send("POST", proxied("/to-https"), {{"Content-Type", "text/plain"}}, std::string("kept"));
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "POST::kept") << "307 keeps method and body";
    EXPECT_EQ(send("GET", proxied("/relative")).body, "GET:moved=1:");
    EXPECT_EQ(send("POST", proxied("/see-other"), {}, std::string("dropped")).body, "GET::") << "303 turns into GET";
    EXPECT_EQ(send("GET", proxied("/loop")).status, 502);
}

TEST(ResponseValidation, RangesWithQualityZeroAreRefused) {
    struct Case {
        const char* accept;
        const char* type;
        bool accepted;
    } cases[] = {
        {"application/json", "application/json; charset=utf-8", true},
        {"application/json;q=0", "application/json", false},
        {"*/*, application/json;q=0", "application/json", false},
        {"image/*, image/png;q=0", "image/png", false},
        {"image/*, image/png;q=0", "image/jpeg", true},
        {"image/*;q=0, image/png", "image/png", true},
        {"*/*;q=0", "text/html", false},
        {"text/html;q=0.0, */*", "text/html", false},
        {"text/html;q=0.001, */*;q=0", "text/html", true},
        {"", "text/html", true},
    };
    // A q of 0 refuses a type, and a more specific range overrides a wildcard in either direction.
    // Parameters on the response type are ignored, q=0.0 counts as zero while 0.001 does not, and
    // an empty Accept accepts anything.
    for (const auto& c : cases) {
        EXPECT_EQ(ResponseValidation::acceptsContentType(c.accept, c.type), c.accepted) << c.accept << " / " << c.type;
    }
}

} // namespace
} // namespace zeb::test
