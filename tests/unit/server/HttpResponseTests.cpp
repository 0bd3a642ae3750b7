/*
 * Tests the response parts of the local server: content types chosen from file names, file
 * responses that need a regular file, how ResponseHandler merges headers and answers only once,
 * and which request headers make the server read a body. Only the file test uses the shared server
 * environment, for its profile folder.
 */
#include "server/HttpResponse.h"
#include "server/LocalHttpServer.h"
#include "server/ResponseHandler.h"
#include "support/LogLines.h"
#include "ServerEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace zeb {
namespace {

TEST(HttpResponse, ContentTypesFollowTheFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"style.css", "text/css; charset=utf-8"},
        {"app.js", "text/javascript; charset=utf-8"},
        {"module.MJS", "text/javascript; charset=utf-8"},
        {"app.js.map", "application/json; charset=utf-8"},
        {"data.json", "application/json; charset=utf-8"},
        {"app.webmanifest", "application/manifest+json; charset=utf-8"},
        {"engine.wasm", "application/wasm"},
        {"notes.txt", "text/plain; charset=utf-8"},
        {"a.png", "image/png"},
        {"photo.JPG", "image/jpeg"},
        {"icon.svg", "image/svg+xml"},
        {"font.woff", "font/woff"},
        {"font.woff2", "font/woff2"},
        {"archive.zip", "application/zip"},
        {"no-extension", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) {
        // The folder is the same in every case, so only the name decides; module.MJS and photo.JPG
        // show the extension's case is ignored.
        EXPECT_EQ(HttpResponse::contentTypeForPath(std::string("/some/folder/") + name), type) << name;
    }
    EXPECT_EQ(HttpResponse::text("Not Found", 404).contentType, "text/plain; charset=utf-8");
}

TEST(HttpResponse, ContentTypesOfOtherNamesGoByTheWholeName) {
    // Asked in this order, a cache by last extension answered "b.gz" as a compressed tar.
    EXPECT_EQ(HttpResponse::contentTypeForPath("/x/a.tar.gz"), "application/x-compressed-tar");
    EXPECT_EQ(HttpResponse::contentTypeForPath("/x/b.gz"), "application/gzip");
    // Asking a.tar.gz again after b.gz checks that neither answer was taken from the other.
    EXPECT_EQ(HttpResponse::contentTypeForPath("/x/a.tar.gz"), "application/x-compressed-tar");
}

TEST(HttpResponse, FileResponsesNeedARegularFile) {
    // The program's one profile: a second settings store may not exist.
    auto& profile = test::ServerEnvironment::profile();
    // An empty file is still a regular file and must give a response with an empty body.
    auto empty = profile.writeFile("files/empty.css", "");
    auto page = profile.writeFile("files/page.html", "<p>x</p>");

    auto response = HttpResponse::file(page);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->bodyText(), "<p>x</p>");
    EXPECT_EQ(response->contentType, "text/html; charset=utf-8");

    auto emptyResponse = HttpResponse::file(empty);
    ASSERT_TRUE(emptyResponse);
    EXPECT_EQ(emptyResponse->bodyText(), "");

    // A folder and a missing file both give no response.
    EXPECT_FALSE(HttpResponse::file(profile.root() + "/files"));
    EXPECT_FALSE(HttpResponse::file(profile.root() + "/files/missing.html"));
}

TEST(ResponseHandler, AddsTheRouteHeadersThenTheAccessControlHeaders) {
    std::optional<HttpResponse> delivered;
    ResponseHandler handler([&](std::optional<HttpResponse> response) { delivered = std::move(response); });
    // Headers added on the handler are merged into the route's response when it is delivered.
    handler.addedHeaders()["Set-Cookie"] = {"a=1; Path=/", "b=2; Path=/"};
    handler.addedHeaders()["Access-Control-Allow-Credentials"] = {"false"};
    auto response = HttpResponse::text("ok", 200);
    response.addHeader("Set-Cookie", "z=0; Path=/");
    handler.respond(std::move(response));

    ASSERT_TRUE(delivered);
    // Values of one header are joined with commas, the response's own first, then the handler's in
    // order; the lookup ignores case.
    EXPECT_EQ(delivered->header("set-cookie"), "z=0; Path=/, a=1; Path=/, b=2; Path=/");
    // The handler's Access-Control headers do not win: credentials stay true and the origin is set
    // although neither was on the response.
    EXPECT_EQ(delivered->header("Access-Control-Allow-Credentials"), "true");
    EXPECT_EQ(delivered->header("Access-Control-Allow-Origin"), "http://localhost:8080");
}

TEST(ResponseHandler, CompletesExactlyOnce) {
    test::LogLines log;
    int completions = 0;
    std::optional<int> status;
    {
        ResponseHandler handler([&](std::optional<HttpResponse> response) {
            ++completions;
            status = response ? std::optional<int>(response->status) : std::nullopt;
        });
        handler.respond(HttpResponse::text("first", 200));
        // A second respond is ignored; the first status stays.
        handler.respond(HttpResponse::text("second", 500));
    }
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(status, 200);

    // A handler dropped without an answer still answers, with a server error.
    std::optional<HttpResponse> fallback;
    { ResponseHandler dropped([&](std::optional<HttpResponse> response) { fallback = std::move(response); }); }
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->status, 500);
    // The fallback 500 carries the same Access-Control-Allow-Origin as any other answer.
    EXPECT_EQ(fallback->header("Access-Control-Allow-Origin"), "http://localhost:8080");
}

TEST(LocalHttpServer, BodiesAreReadForContentTypeLengthOrChunkedRequests) {
    // A body is read when content-type or content-length is present, even a length of 0, or when
    // transfer-encoding is chunked; other headers or encodings alone mean no body.
    const std::pair<HttpHeaders, bool> cases[] = {
        {{}, false},
        {{{"accept", {"*/*"}}}, false},
        {{{"content-type", {"application/json"}}}, true},
        {{{"content-length", {"0"}}}, true},
        {{{"transfer-encoding", {"chunked"}}}, true},
        {{{"transfer-encoding", {"gzip"}}}, false},
    };
    for (const auto& [headers, wanted] : cases) {
        EXPECT_EQ(LocalHttpServer::wantsBody(headers), wanted) << testing::PrintToString(headers);
    }
}

} // namespace
} // namespace zeb
