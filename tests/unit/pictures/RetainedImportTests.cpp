/*
 * Tests importing a picture over HTTPS into a RetainedImageSource. Each test routes a path on a
 * local test server and starts importImage with an "X-Token" header and the context "A". It then
 * runs the main queue until the completion has filled an optional, with 20 passed to runUntil as
 * its limit. The import helper and contextEntries use the same store, so a test can check both the
 * answer and what was left under the store's base folder for context "A". A successful import must
 * leave one file, named by hashing the new identifier, and a failed one must leave that folder
 * empty.
 */
#include "pictures/retained/RetainedImageSource.h"

#include "core/files/Hashing.h"
#include "core/queues/MainQueue.h"

#include "HttpsTestServer.h"
#include "PictureFixtures.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace zeb {
namespace {

class RetainedImport : public testing::Test {
protected:
    // Stores the completion's result in a local optional and returns it, so an empty optional
    // means no completion arrived before runUntil stopped waiting.
    std::optional<PictureResult<std::shared_ptr<Image>>> import(const std::string& path) {
        std::optional<PictureResult<std::shared_ptr<Image>>> answer;
        store.importImage(server.url(path), {{"X-Token", "t"}}, "A", [&](auto result) { answer.emplace(result); });
        MainQueue::runUntil([&] { return answer.has_value(); }, 20);
        return answer;
    }
    // Lists only the direct entries of "<base>/A" by file name. directory_iterator throws when
    // that folder is missing, and gtest reports the throw as a failure of the test.
    std::vector<std::string> contextEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(store.baseURL() + "/A")) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    test::TestProfile profile;
    test::HttpsTestServer server{false};
    // Members are built in declaration order, so the store is constructed after profile and server
    // and destroyed before them.
    RetainedImageSource store{*RetainedImageSource::defaultBaseURL()};
};

TEST_F(RetainedImport, APictureGetsANewIdentifierInTheStore) {
    auto fixture = profile.root() + "/remote.jpg";
    test::PictureFixtures::writeJpeg(fixture, 16, 8);
    server.route("/remote.jpg", [&](const auto&) {
        test::HttpsTestServer::Reply reply;
        reply.contentType = "image/jpeg";
        reply.filePath = fixture;
        return reply;
    });
    auto answer = import("/remote.jpg");
    ASSERT_TRUE(answer && *answer) << (answer ? answer->error().description : "no answer");
    auto image = **answer;
    // The identifier must be 36 characters with no '+', and the image's name must be hashedKey of
    // it. That same name must be the only file in context "A".
    EXPECT_EQ(image->identifier().size(), 36u);
    EXPECT_EQ(image->identifier().find('+'), std::string::npos);
    EXPECT_EQ(image->name(), hashedKey(image->identifier()));
    EXPECT_EQ(image->pixelSize(), (PixelSize{16, 8}));
    EXPECT_TRUE(store.retainedImage(image->identifier()));
    // The request the server saw last must carry the header passed to importImage.
    EXPECT_EQ(server.requests().back().header("X-Token"), "t");
    EXPECT_EQ(contextEntries(), std::vector<std::string>{hashedKey(image->identifier())});
}

TEST_F(RetainedImport, WhatIsNotAPictureLeavesNothingBehind) {
    server.route("/page.html", [](const auto&) {
        test::HttpsTestServer::Reply reply;
        reply.contentType = "text/html";
        reply.body = "<html><body>Not found</body></html>";
        return reply;
    });
    server.route("/missing", [](const auto&) {
        test::HttpsTestServer::Reply reply;
        reply.status = 404;
        return reply;
    });
    struct Case {
        const char* path;
        GeneralError code;
    };
    // An HTML body sent as text/html is answered with io, and a 404 with httpStatusError. After
    // each case the context folder must still be empty.
    for (const auto& c : {Case{"/page.html", GeneralError::io}, Case{"/missing", GeneralError::httpStatusError}}) {
        auto answer = import(c.path);
        ASSERT_TRUE(answer) << c.path;
        ASSERT_FALSE(*answer) << c.path;
        EXPECT_EQ(answer->error().code, c.code) << c.path;
        EXPECT_TRUE(contextEntries().empty()) << c.path;
    }
}

TEST_F(RetainedImport, APictureBeyondTheLimitIsCutOffDuringTheTransfer) {
    auto fixture = profile.root() + "/large.jpg";
    test::PictureFixtures::writeJpeg(fixture, 200, 200);
    // The fixture must exceed the 1000-byte limit given to the second store below, or the test
    // would prove nothing.
    ASSERT_GT(fs::file_size(fixture), 1000u);
    server.route("/large.jpg", [&](const auto&) {
        test::HttpsTestServer::Reply reply;
        reply.contentType = "image/jpeg";
        reply.filePath = fixture;
        return reply;
    });
    // A second source over the same base folder, with 1000 passed as its size limit.
    // contextEntries still reads through store, but both sources share that folder.
    RetainedImageSource small{store.baseURL(), 1000};
    std::optional<PictureResult<std::shared_ptr<Image>>> answer;
    small.importImage(server.url("/large.jpg"), {}, "A", [&](auto result) { answer.emplace(result); });
    MainQueue::runUntil([&] { return answer.has_value(); }, 20);
    ASSERT_TRUE(answer);
    ASSERT_FALSE(*answer);
    // The transfer refused the body; a check after a full download would answer io.
    EXPECT_EQ(answer->error().code, GeneralError::httpStatusError) << answer->error().description;
    EXPECT_TRUE(contextEntries().empty());
}

} // namespace
} // namespace zeb
