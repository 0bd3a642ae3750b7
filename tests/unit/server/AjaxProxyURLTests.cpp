#include "ServerEnvironment.h"

#include "server/AjaxProxy.h"

namespace zeb::test {
namespace {

TEST_F(ServerTest, TheProxyURLNamesThisServersPortAndTheProxyRoute) {
    EXPECT_EQ(AjaxProxy::proxyURL(), "http://localhost:" + std::to_string(proxy.port()) + "/__zeb_proxy/");
}

TEST(AjaxProxyURL, UnproxiedURLsAreTheRemoteHttpsURLs) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"http://localhost:4711/__zeb_proxy/H/a?b=1", "https://H/a?b=1"},
        {"http://localhost:4711/__zeb_proxy/api.example.com/v1/items?page=2&size=10",
         "https://api.example.com/v1/items?page=2&size=10"},
        // A URL that is not proxied stays as it is.
        {"https://example.com/a/b", "https://example.com/a/b"},
        {"http://localhost:4711/__zeb_proxy", "http://localhost:4711/__zeb_proxy"},
        {"http://localhost:4711/_file/tmp/a.png", "http://localhost:4711/_file/tmp/a.png"},
        // Only the text up to a second occurrence of the route counts.
        {"http://localhost:4711/__zeb_proxy/h.example/a/__zeb_proxy/b", "https://h.example/a/"},
        // A remote part that is no URL gives none.
        {"http://localhost:4711/__zeb_proxy/h.example:port/a", std::nullopt},
        {"http://localhost:4711/__zeb_proxy/[bad/a", std::nullopt},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(AjaxProxy::unproxiedURL(url), expected) << url;
    }
}

TEST_F(ServerTest, UnproxiedURLInvertsTheProxyURLForm) {
    for (const std::string remote : {"https://api.example.com/v1/items?page=2", "https://h.example/"}) {
        auto proxied = AjaxProxy::proxyURL() + remote.substr(std::string("https://").size());
        EXPECT_EQ(AjaxProxy::unproxiedURL(proxied), remote);
    }
}

} // namespace
} // namespace zeb::test
