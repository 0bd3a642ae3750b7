/*
 * Checks that CustomURLHandler sends a request to the web object registered for the URL's host and
 * declines every other URL. A recording object stands in for the handler. It stores each call and
 * answers at once, so the test sees both what reached the object and what came back through the
 * completion. A URL with another host, a file URL, text without a scheme and text that is no URL
 * all return false, and neither the object nor the completion is touched.
 */
#include "bridge/CustomURLWebObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeb {
namespace {

// Keeps every call it receives and completes synchronously, so the response is already set when
// handle returns.
class RecordingURLObject : public CustomURLWebObject {
public:
    struct Call {
        std::string url;
        std::string method;
        std::optional<std::string> body;
    };
    void handle(const std::string& url, const std::string& method, const std::optional<std::string>& body,
                Completion completion) override {
        calls.push_back({url, method, body});
        // The 201 here is what the first case later expects in response->status, which tells this
        // answer apart from a default one.
        completion(CustomURLResponse{201, "application/json", "{}", {}});
    }
    std::vector<Call> calls;
};

TEST(CustomURLHandler, RoutesByTheURLsHost) {
    auto projects = std::make_shared<RecordingURLObject>();
    CustomURLHandler handler;
    // Registration is by host alone: the path and query play no part in routing, and the full URL
    // is passed on unchanged.
    handler.setHandler("container.projects", projects);

    std::optional<CustomURLResponse> response;
    EXPECT_TRUE(handler.handle("https://container.projects/list?x=1", "POST", std::string("{\"a\":1}"),
                               [&](CustomURLResponse r) { response = std::move(r); }));
    ASSERT_EQ(projects->calls.size(), 1u);
    EXPECT_EQ(projects->calls[0].url, "https://container.projects/list?x=1");
    EXPECT_EQ(projects->calls[0].method, "POST");
    EXPECT_EQ(projects->calls[0].body, "{\"a\":1}");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 201);

    bool completed = false;
    // Each case is declined for a different reason: the host appears only in the path, a host that
    // is only the last label, a file scheme, no scheme at all, and text that is no URL.
    for (const char* unhandled : {"https://example.com/container.projects", "https://projects/x",
                                  "file:///container.projects/x", "container.projects/x", "not a url"}) {
        EXPECT_FALSE(handler.handle(unhandled, "GET", std::nullopt, [&](CustomURLResponse) { completed = true; }))
            << unhandled;
    }
    // A declined URL must never complete, and the call count staying at one shows none of them
    // reached the object.
    EXPECT_FALSE(completed);
    EXPECT_EQ(projects->calls.size(), 1u);
}

} // namespace
} // namespace zeb
