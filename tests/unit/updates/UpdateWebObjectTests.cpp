/*
 * Drives UpdateWebObject through the message handler the way the page would, with named success,
 * failure and extra callbacks. The fixture builds its update manager from UpdateScenario, which
 * also supplies the content server and the installed database. The tests check error codes for bad
 * URLs, the order of progress reports in a full update, and cancellation of a download the server
 * holds back.
 */
#include "UpdateScenario.h"

#include "support/BridgeFakes.h"
#include "updates/UpdateWebObject.h"

#include <gmock/gmock.h>

namespace zeb::test {
namespace {

using nlohmann::json;

class UpdateWebObjectTest : public MessageHandlerTest, public UpdateScenario {
protected:
    // The lambda reads manager each time it is called, so the manager can be made after the base
    // class is built.
    UpdateWebObjectTest()
        : MessageHandlerTest({std::make_shared<UpdateWebObject>([this]() -> IncrementalUpdateManager& {
              return *manager;
          })}) {
        makeManager();
    }

    // Each call gets callback names derived from the id; id 2 gives "s2", "f2" and "x2".
    void call(const std::string& function, const std::string& parameters, int id) {
        auto n = std::to_string(id);
        MessageHandlerTest::call({{"name", "update." + function}, {"parameters", parameters},
                                  {"success", "s" + n}, {"failure", "f" + n}, {"extraCallback", "x" + n}});
    }
    bool answered(const std::string& id) {
        // True once at least one answer arrived under the callback name, false when waitFor times
        // out.
        return waitFor([&] { return !answers(id).empty(); });
    }
};

TEST_F(UpdateWebObjectTest, AnUnparsableURLIsRejectedWith12) {
    // The ids are reused in each round, so back() reads the answer of the current round.
    for (const char* parameter : {R"("")", R"("not a url")"}) {
        call("updateFileList", parameter, 1);
        call("updateMissingFiles", parameter, 2);
        ASSERT_TRUE(answered("f1") && answered("f2")) << parameter;
        EXPECT_EQ(answers("f1").back(), 12);
        EXPECT_EQ(answers("f2").back(), 12);
    }
}

TEST_F(UpdateWebObjectTest, AFullUpdateReportsDownloadThenInstallationThenSuccess) {
    call("updateFileList", json(filemapURL()).dump(), 1);
    ASSERT_TRUE(answered("s1"));
    // Two entries in the server's map yield size 2, paired with the server's time stamp.
    EXPECT_EQ(answers("s1")[0], (json{{"size", 2}, {"timestamp", serverTimestamp()}}));

    call("updateMissingFiles", json(missingFilesURL()).dump(), 2);
    ASSERT_TRUE(answered("s2")) << testing::PrintToString(page->scripts());
    EXPECT_EQ(answers("s2")[0], true);
    EXPECT_TRUE(answers("f2").empty());

    // Every download report comes before every installation report, and each step ends at 1.
    std::vector<int> steps;
    for (const auto& progress : answers("x2")) {
        steps.push_back(progress["step"]);
    }
    ASSERT_FALSE(steps.empty());
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_EQ(steps.back(), 1);
    EXPECT_EQ(answers("x2").back()["progress"], 1.0);

    // After success the new contents, the stored file map, the recorded install time stamp and
    // exactly one served archive must all agree.
    EXPECT_EQ(text(*updated, "b.js"), "B2");
    EXPECT_EQ(RDWFilemap::decode(text(*updated, "rdw-filemap.json"))->ts, serverTimestamp());
    EXPECT_EQ(DeviceStorageManager::shared().optionalInteger(DeviceStorageKey::installedTimeStamp), serverTimestamp());
    EXPECT_EQ(server->archivesServed(), 1);
}

TEST_F(UpdateWebObjectTest, CancellingASlowDownloadAnswers301) {
    call("updateFileList", json(filemapURL()).dump(), 1);
    ASSERT_TRUE(answered("s1"));
    // Holding the archive back 10 seconds makes sure the cancel arrives while the download still
    // waits.
    server->setArchiveDelay(10);
    call("updateMissingFiles", json(missingFilesURL()).dump(), 2);
    // The download is under way once the request body has been written.
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folderFile("requestData.json")); }));
    call("cancelCurrentRequest", "", 3);
    ASSERT_TRUE(answered("f2"));
    EXPECT_EQ(answers("f2")[0], 301);
    EXPECT_TRUE(answers("s2").empty());
    // A cancelled update must leave nothing installed.
    EXPECT_FALSE(updated->fileExists("b.js"));
}

} // namespace
} // namespace zeb::test
