/*
 * Checks that the request proxy and FileTransfer share one cookie jar, and that an HttpSession
 * keeps six requests to one host open at once. The fixture routes /login to set a cookie, /echo to
 * answer empty and /slow to never answer. proxiedGet sends a GET through the proxy on
 * RequestProxy's port, carrying a page cookie and the proxy's session token. lastCookieHeader
 * reads the Cookie header the server last received.
 */
#include "TransferTest.h"

#include "server/AjaxProxy.h"
#include "server/HTTPCookieStorage.h"
#include "server/HttpSession.h"
#include "server/LoadSaveModuleWebObject.h"
#include "server/RequestProxy.h"
#include "support/HttpTestClient.h"
#include "transfer/FileTransfer.h"

#include <libsoup/soup.h>

#include <atomic>

namespace zeb::test {
namespace {

// The HTTP client sessions of the proxy and of the transfers: one cookie jar for the whole
// process, and as many connections to one host as a browser opens.
class SharedSessionTest : public TransferTest {
protected:
    SharedSessionTest() {
        server.route("/login", [](const auto&) {
            HttpsTestServer::Reply reply;
            reply.headers = {{"Set-Cookie", "token=t1; Path=/"}};
            return reply;
        });
        server.route("/echo", [](const auto&) { return HttpsTestServer::Reply{}; });
        server.route("/slow", [](const auto&) {
            HttpsTestServer::Reply reply;
            reply.stall = true;
            return reply;
        });
    }
    HttpTestResponse proxiedGet(const std::string& path) {
        HttpTestRequest request;
        request.method = "GET";
        // The proxy takes the target host and path after "/__zeb_proxy/", as in
        // "/__zeb_proxy/localhost:PORT/echo".
        request.target = "/__zeb_proxy/" + server.hostAndPath(path);
        request.cookie = "theme=dark";
        request.session = RequestProxy::shared().sessionToken();
        return client.send(request);
    }
    std::optional<std::string> lastCookieHeader() const { return server.requests().back().header("Cookie"); }

    std::shared_ptr<AjaxProxy> proxy = AjaxProxy::create(std::make_shared<LoadSaveModuleWebObject>(
        [] { return std::optional<std::string>(); }));
    HttpTestClient client{RequestProxy::shared().port(), 30};
};

TEST_F(SharedSessionTest, ProxyAndTransfersKeepCookiesInTheJarThatRemoveCookieEmpties) {
    EXPECT_EQ(proxiedGet("/login").status, 200);
    EXPECT_EQ(proxiedGet("/echo").status, 200);
    // TransferTest empties the jar first, so token=t1 can only come from the /login answer that
    // the proxy stored.
    EXPECT_EQ(lastCookieHeader(), "token=t1; theme=dark") << "the jar's cookie and the page's own";

    bool done = false;
    FileTransfer::shared().downloadFile(
        server.url("/echo"), profile.root() + "/echo.bin", std::nullopt, std::nullopt, [](double) {},
        [&](std::optional<GeneralError>) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    // The download carries no page cookie, so only the jar's cookie is sent.
    EXPECT_EQ(lastCookieHeader(), "token=t1") << "the transfers share the jar";

    EXPECT_TRUE(HTTPCookieStorage::shared().deleteCookies(server.url("/echo"), "token"));
    EXPECT_EQ(proxiedGet("/echo").status, 200);
    // With token deleted from the jar, the proxy forwards only the page's own cookie.
    EXPECT_EQ(lastCookieHeader(), "theme=dark");
}

TEST_F(SharedSessionTest, SixRequestsToOneHostAreInFlightAtOnce) {
    HttpSession session(HttpSession::Configuration{"", 5});
    for (int i = 0; i < 6; ++i) {
        // Each request goes to /slow, which never answers, so all six stay open until the server's
        // destructor sends 503.
        session.perform([url = server.url("/slow")](SoupSession* soupSession) {
            SoupMessage* message = soup_message_new("GET", url.c_str());
            soup_session_send_async(
                soupSession, message, G_PRIORITY_DEFAULT, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer) {
                    GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, nullptr);
                    if (stream) {
                        g_object_unref(stream);
                    }
                },
                nullptr);
            g_object_unref(message);
        });
    }
    // All six must reach the server within 10 seconds, and a per-host limit below six would hold
    // the last ones back.
    EXPECT_TRUE(waitFor([&] { return server.requests().size() == 6; }, 10)) << server.requests().size();
}

} // namespace
} // namespace zeb::test
