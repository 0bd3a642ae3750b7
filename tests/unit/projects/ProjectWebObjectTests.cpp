/*
 * Drives ProjectWebObject's bridge functions through fake file panels and checks the callback each
 * one answers with. FakePanels records each panel it is asked to show and either answers at once
 * with its path, where nullopt stands for a cancelled panel, or, when deferred, keeps the choice
 * for the test to answer later. The fixture's call helper builds a WebRequest whose handler
 * appends every answer to a shared list, then runs the main queue until one arrives. The tests
 * cover an export and import round trip, cancellation, undecodable parameters, error payloads, and
 * the refusal of a second panel while one is open.
 */
#include "ProjectTest.h"

#include "projects/ProjectWebObject.h"

#include <nlohmann/json.hpp>

namespace zeb::test {
namespace {

namespace fs = std::filesystem;

// Panels that answer with a set path, at once or when the test says so.
class FakePanels : public ProjectPanels {
public:
    // Records the title so a test can check what the export panel was given, then answers like any
    // other panel.
    void chooseExportDestination(const std::string& title, Choice choice) override {
        titles.push_back(title);
        answer(std::move(choice));
    }
    void chooseImportArchive(Choice choice) override { answer(std::move(choice)); }

    std::optional<std::string> path;
    bool deferred = false;
    Choice pending;
    std::vector<std::string> titles;
    int shown = 0;

private:
    // Counts every panel shown, deferred or not; when deferred, the choice is held in pending and
    // nothing answers until the test calls it.
    void answer(Choice choice) {
        ++shown;
        if (deferred) {
            pending = std::move(choice);
        } else {
            choice(path);
        }
    }
};

class ProjectWebObjectTest : public ProjectTest {
protected:
    ProjectWebObjectTest() { manager.setPanels(panels); }

    struct Answer {
        std::string callbackId;
        std::string payload;
    };

    // Calls the function and waits for its answer; the function's own failure as callback "12".
    std::optional<Answer> call(const std::string& function, const std::optional<std::string>& parameters,
                               bool waitForAnswer = true) {
        // Shared with the handler so answers have somewhere to go even if they arrive after call
        // returns, as with a deferred panel answered later.
        auto answers = std::make_shared<std::vector<Answer>>();
        auto handler = std::make_shared<const WebRequest::CallbackHandler>(
            [answers](const std::string& id, const std::optional<std::string>& payload) {
                answers->push_back({id, payload.value_or("")});
            });
        WebRequest request(parameters, "ok", "failed", std::nullopt, handler);
        // A function that rejects its request here answers no callback at all, so "12" lets tests
        // tell this case apart from a "failed" callback.
        if (!object.functions().at(function)(request).isOk()) {
            return Answer{"12", ""};
        }
        if (waitForAnswer) {
            // Answers come through the main queue, so it must run; the expectation fails if none
            // arrives within the limit of 20.
            EXPECT_TRUE(MainQueue::runUntil([&] { return !answers->empty(); }, 20)) << function;
        }
        // Only the first answer is returned; with waitForAnswer false and a held panel the list is
        // still empty, giving nullopt.
        return answers->empty() ? std::nullopt : std::optional<Answer>(answers->front());
    }

    std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
    ProjectWebObject object{manager};
};

TEST_F(ProjectWebObjectTest, ExportedProjectIsAnsweredWithItsPathAndReadsBack) {
    addPicture("folder+a/b.jpg", "jpeg bytes");
    // The panel answers with this path, so the export lands there and that path is the success
    // payload.
    panels->path = path("Book.prj");
    auto exported = call("writeProjectExport",
                         R"({"projectJson":"{\"p\":1}","metaJson":"{}","pictureIds":["folder+a/b.jpg"],"title":"My/Book"})");
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->callbackId, "ok");
    EXPECT_EQ(nlohmann::json::parse(exported->payload), path("Book.prj"));
    // The panel gets the title exactly as given, slash included.
    EXPECT_EQ(panels->titles, std::vector<std::string>{"My/Book"});

    // Imports the file just written, since panels->path still names Book.prj.
    auto imported = call("readProjectExport", "owner");
    ASSERT_TRUE(imported);
    ASSERT_EQ(imported->callbackId, "ok") << imported->payload;
    auto response = nlohmann::ordered_json::parse(imported->payload);
    // ordered_json keeps the payload's key order, so the next check tests the order of the fields,
    // not just their presence.
    std::vector<std::string> keys;
    for (auto it = response.begin(); it != response.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"title", "projectJson", "metaJson", "pictureItems", "pictureIdMap",
                                              "projectType"}));
    EXPECT_EQ(response["title"], "Book");
    EXPECT_EQ(response["projectJson"], "{\"p\":1}");
    // Imported pictures get new ids; the map ties the exported id to the new one, and the picture
    // items must use the new one.
    auto newId = response["pictureIdMap"]["folder+a/b.jpg"].get<std::string>();
    EXPECT_EQ(response["pictureItems"][0]["id"], newId);
    EXPECT_EQ(response["pictureItems"][0]["type"], "picture");
}

TEST_F(ProjectWebObjectTest, CancelledPanelsAnswerCancelledAndWriteNothing) {
    panels->path = std::nullopt;
    for (const auto& [function, parameters] :
         std::vector<std::pair<std::string, std::string>>{
             {"writeProjectExport", R"({"projectJson":"{}","metaJson":"{}","pictureIds":[],"title":"T"})"},
             {"writeKelvoProjectExport", R"({"title":"T","projectId":"abc"})"},
             {"readProjectExport", "owner"}}) {
        auto answer = call(function, parameters);
        ASSERT_TRUE(answer) << function;
        EXPECT_EQ(answer->callbackId, "failed") << function;
        // Cancelling is a failure with message Cancelled and code 0, the same for all three
        // functions.
        EXPECT_EQ(nlohmann::json::parse(answer->payload), nlohmann::json({{"message", "Cancelled"}, {"code", 0}}));
    }
    EXPECT_EQ(regularFilesBelow(profile.root()).count("T.prj"), 0u);
    EXPECT_TRUE(filesBelow(path("Retained Images")).empty());
}

TEST_F(ProjectWebObjectTest, UndecodableParametersFailWithoutAPanel) {
    // Each call lacks a required field (pictureIds, projectId) or all parameters, so decoding
    // fails before any panel is shown.
    EXPECT_EQ(call("writeProjectExport", R"({"projectJson":"{}","metaJson":"{}","title":"T"})")->callbackId, "12");
    EXPECT_EQ(call("writeKelvoProjectExport", R"({"title":"T"})")->callbackId, "12");
    EXPECT_EQ(call("readProjectExport", std::nullopt)->callbackId, "12");
    EXPECT_EQ(panels->shown, 0);
}

TEST_F(ProjectWebObjectTest, FailuresAnswerAProjectError) {
    profile.writeFile("v2.prj", "");
    // A zip that declares file version 2.0, which the import rejects with code 20 and the version
    // in the message.
    makeZip(path("v2.prj"), {{"mimetype", "application/zeb-project+zip"}, {"META-INF/file-version", "2.0"}});
    panels->path = path("v2.prj");
    auto answer = call("readProjectExport", "owner");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->callbackId, "failed");
    EXPECT_EQ(nlohmann::json::parse(answer->payload), nlohmann::json({{"message", "Version mismatch: 2.0"}, {"code", 20}}));

    panels->path = path("k.prj");
    // A projectId that climbs out of its folder is refused with code 12, and the chosen file is
    // never created.
    answer = call("writeKelvoProjectExport", R"({"title":"T","projectId":"../../.ssh"})");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->callbackId, "failed");
    EXPECT_EQ(nlohmann::json::parse(answer->payload)["code"], 12);
    EXPECT_FALSE(fs::exists(path("k.prj")));
}

TEST_F(ProjectWebObjectTest, OnlyOnePanelIsOpenAtATime) {
    // Deferred, so the first panel stays open: its choice is held, not answered.
    panels->deferred = true;
    panels->path = path("first.prj");
    auto exportCall = R"({"projectJson":"{}","metaJson":"{}","pictureIds":[],"title":"T"})";
    // No answer is expected yet, so call does not wait and returns nullopt.
    EXPECT_FALSE(call("writeProjectExport", exportCall, false));
    // With the export panel still open, this request is answered Cancelled at once without a panel
    // of its own, so shown stays 1.
    auto second = call("readProjectExport", "owner");
    ASSERT_TRUE(second);
    EXPECT_EQ(nlohmann::json::parse(second->payload)["message"], "Cancelled");
    EXPECT_EQ(panels->shown, 1);

    // Answering the held choice lets the first export go on and write its file.
    panels->pending(path("first.prj"));
    EXPECT_TRUE(MainQueue::runUntil([&] { return fs::exists(path("first.prj")); }, 20));
    // Lets queued work left by the export finish before the fixture is torn down.
    MainQueue::drain();
}

} // namespace
} // namespace zeb::test
