#include "core/LocalSessionHeader.h"
#include "webprocess/LocalRequestCredential.h"

#include <gtest/gtest.h>

#include <webkit2/webkit-web-extension.h>

namespace zeb::test {
namespace {

// What a request carries after the credential saw it, starting from a request that already
// holds a token (as a redirect from the local server would).
std::optional<std::string> sessionAfterApplying(const LocalRequestCredential& credential, const char* uri) {
    WebKitURIRequest* request = webkit_uri_request_new(uri);
    // Requests of other schemes than http(s) have no headers at all.
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    if (headers) {
        soup_message_headers_replace(headers, localSessionHeader, "stale");
    }
    credential.apply(request);
    const char* value = headers ? soup_message_headers_get_one(headers, localSessionHeader) : nullptr;
    std::optional<std::string> carried = value ? std::optional<std::string>(value) : std::nullopt;
    g_object_unref(request);
    return carried;
}

TEST(LocalRequestCredential, OnlyTheLocalServersOwnOriginGetsTheToken) {
    LocalRequestCredential credential(8123, "secret-token");
    struct Case {
        const char* uri;
        bool local;
    } cases[] = {
        {"http://localhost:8123/_webapp/index.html", true},
        {"http://127.0.0.1:8123/_file/x", true},
        {"http://[::1]:8123/_data/a?b=c", true},
        {"http://localhost:8124/_file/x", false},   // another port of localhost
        {"http://localhost/_file/x", false},        // the default port
        {"https://localhost:8123/_file/x", false},  // another scheme
        {"ws://localhost:8123/", false},
        {"http://localhost.example.com:8123/", false},
        {"http://127.0.0.2:8123/", false},
        {"http://user@localhost:8123/", false},
        {"http://example.com:8123/", false},
        {"file:///etc/hostname", false},
        {"about:blank", false},
        {"not a uri", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(credential.isForLocalServer(c.uri), c.local) << c.uri;
        auto carried = sessionAfterApplying(credential, c.uri);
        if (c.local) {
            EXPECT_EQ(carried, "secret-token") << c.uri;
        } else {
            EXPECT_EQ(carried, std::nullopt) << "a stale token leaves with " << c.uri;
        }
    }
}

TEST(LocalRequestCredential, WithoutAPortNothingGetsTheToken) {
    LocalRequestCredential credential(0, "secret-token");
    EXPECT_FALSE(credential.isForLocalServer("http://localhost:0/"));
    EXPECT_FALSE(credential.isForLocalServer("http://localhost/"));
}

} // namespace
} // namespace zeb::test
