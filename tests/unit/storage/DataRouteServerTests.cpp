/*
 * Fetches files through the real local HTTP server under the /_data route. The route is backed by
 * a two-level storage built from the updated database and the shipped bundle. Each request carries
 * the proxy's session token. The tests cover which layer answers, folder index responses, error
 * statuses with their storage error header, CORS headers, dot segments, and a request made after
 * the controller is gone.
 */
#include "StorageTest.h"

#include "server/RequestProxy.h"
#include "storage/ApplicationBundleStorage.h"
#include "storage/LocalStorageController.h"
#include "storage/UpdatedBundleStorage.h"
#include "support/HttpTestClient.h"

#include <gtest/gtest.h>

#include <memory>

namespace zeb::test {
namespace {

// Fetches through the real local server: the route word, the session guard and the main-queue
// dispatch all take part.
class DataRouteServerTest : public StorageTest {
protected:
    // The shipped bundle holds app.js and config/app.json, which must still be served through the
    // combined storage.
    ApplicationBundleStorage appDatabase{makeDatabase(
        "bundle.db", {{"app.js", "from the app bundle"}, {"config/app.json", R"({"app":true})"}}, {"config"})};
    UpdatedBundleStorage updatedDatabase{databasePath("update.db"), schemaScript()};
    std::shared_ptr<MultiLevelFileStorage> storage =
        std::make_shared<MultiLevelFileStorage>(updatedDatabase, appDatabase);
    // The controller connects the storage to the route; the last test resets it to check that the
    // server still answers.
    std::unique_ptr<LocalStorageController> controller = std::make_unique<LocalStorageController>(storage);
    HttpTestClient client{RequestProxy::shared().port()};

    void SetUp() override {
        // The third argument is the protected flag, and files with either setting must be readable
        // through the route.
        ASSERT_TRUE(storage->createFile("protected bytes", "p.txt", true));
        ASSERT_TRUE(storage->createFile("unprotected bytes", "u.txt", false));
        ASSERT_TRUE(storage->createFile("spaced bytes", "a b.txt", false));
        ASSERT_TRUE(updatedDatabase.createFile("updated bytes", "fonts/a.woff", true));
        ASSERT_TRUE(updatedDatabase.createFile(R"({"fonts":["a.woff"]})", "fonts/index.json", true));
        // The folder row for fonts lets /_data/fonts answer with the bytes of fonts/index.json.
        updatedDatabase.createDirectories({"fonts"});
    }

    HttpTestResponse get(const std::string& target) const {
        HttpTestRequest request;
        request.target = target;
        // The session guard checks this token, so every request sends the current one.
        request.session = RequestProxy::shared().sessionToken();
        return client.send(request);
    }
};

TEST_F(DataRouteServerTest, ServesEachLayerFolderIndexesAndErrorsOverHttp) {
    struct Case {
        std::string target;
        int status;
        std::string body;
        std::optional<std::string> storageError;
    };
    // A miss gives 404 with storage error 100. An empty path or a malformed one gives 400 with
    // error 11. Every case carries the same CORS headers.
    for (const auto& [target, status, body, storageError] : std::vector<Case>{
             {"/_data/p.txt", 200, "protected bytes", std::nullopt},
             {"/_data/u.txt", 200, "unprotected bytes", std::nullopt},
             {"/_data/a%20b.txt", 200, "spaced bytes", std::nullopt},
             {"/_data/fonts/a.woff", 200, "updated bytes", std::nullopt},
             {"/_data/app.js", 200, "from the app bundle", std::nullopt},
             {"/_data/config/app.json", 200, R"({"app":true})", std::nullopt},
             {"/_data/fonts", 200, R"({"fonts":["a.woff"]})", std::nullopt},
             {"/_data/fonts/", 200, R"({"fonts":["a.woff"]})", std::nullopt},
             {"/_data/nothing.json", 404, "Not Found", "100"},
             {"/_data/fonts/a..woff", 400, "Not Found", "11"},
             {"/_data/", 400, "Not Found", "11"},
             {"/_data/.//", 400, "Not Found", "11"},
         }) {
        auto response = get(target);
        EXPECT_EQ(response.status, status) << target << " " << response.error;
        EXPECT_EQ(response.body, body) << target;
        EXPECT_EQ(response.header("X-File-Storage-Error"), storageError) << target;
        EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "http://localhost:8080") << target;
        EXPECT_EQ(response.header("Access-Control-Allow-Credentials"), "true") << target;
    }
}

TEST_F(DataRouteServerTest, DotSegmentsNeverLeaveTheRoute) {
    // The server resolves plain dot segments before routing and refuses escaped ones.
    EXPECT_EQ(get("/_data/fonts/../app.js").body, "from the app bundle");
    for (const char* target : {"/_data/..%2F..%2Fp.txt", "/_data/%2E%2E/%2E%2E/etc/passwd"}) {
        auto response = get(target);
        // Escaped dot segments must be refused with a 4xx status and must not return the protected
        // bytes.
        EXPECT_EQ(response.status / 100, 4) << target;
        EXPECT_EQ(response.body.find("protected bytes"), std::string::npos) << target;
    }
}

TEST_F(DataRouteServerTest, RequestsAfterTheControllerIsGoneAreStillAnswered) {
    controller.reset();
    auto response = get("/_data/u.txt");
    // The request still gets an answer: a 500 with no file bytes.
    EXPECT_EQ(response.status, 500);
    EXPECT_NE(response.body, "unprotected bytes");
}

} // namespace
} // namespace zeb::test
