#include "E2eSession.h"

#include "core/files/FileContents.h"
#include "core/files/Hashing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <unistd.h>

namespace zeb::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

TEST(ProjectE2e, ExportsAProjectWithItsPicturesAndImportsItBack) {
    E2eSession session("project.html");
    auto retained = session.root() + "/data/app.zeb.Desktop/Retained Images";
    fs::create_directories(retained + "/editor");
    ASSERT_TRUE(FileContents::writeAtomically(retained + "/editor/" + hashedKey("pic-1"), "picture bytes"));
    auto archive = session.root() + "/out/Book.prj";
    fs::create_directories(session.root() + "/out");
    session.setEnvironment("ZEB_PROJECT_PANEL_FILE", archive);
    session.start();
    auto report = session.waitForReport("project", 90s);
    ASSERT_TRUE(report) << session.output();
    const json& results = *report;

    EXPECT_EQ(results["canExport"], true);
    EXPECT_EQ(results["canExportKelvo"], true);
    EXPECT_EQ(results["exported"], json({{"kind", "success"}, {"payload", archive}})) << results.dump();
    ASSERT_TRUE(fs::exists(archive));

    const json& imported = results["imported"];
    ASSERT_EQ(imported["kind"], "success") << imported.dump();
    const json& response = imported["payload"];
    EXPECT_EQ(response["title"], "Book");
    EXPECT_EQ(response["projectJson"], "{\"pages\":[\"Über\"]}");
    EXPECT_EQ(response["projectType"], "");
    ASSERT_EQ(response["pictureIdMap"].size(), 1u) << response.dump();
    auto newId = response["pictureIdMap"]["pic-1"].get<std::string>();
    EXPECT_EQ(response["pictureItems"][0]["id"], newId);
    EXPECT_EQ(FileContents::read(retained + "/owner/" + hashedKey(newId)).value_or(""), "picture bytes");

    EXPECT_EQ(results["undecodable"], json({{"kind", "failure"}, {"payload", 12}}));
}

// The keys that type the text into the focused entry: lower-case letters, digits and '/'.
std::vector<std::string> keysFor(const std::string& text) {
    std::vector<std::string> keys;
    for (char c : text) {
        keys.push_back(c == '/' ? "slash" : std::string(1, c));
    }
    return keys;
}

TEST(ProjectE2e, ANameTypedWithoutTheExtensionDoesNotReplaceAnArchiveUnasked) {
    // A folder whose path is typed with plain keys.
    auto folder = "/tmp/zebsave" + std::to_string(getpid());
    fs::create_directories(folder);
    ASSERT_TRUE(FileContents::writeAtomically(folder + "/book.prj", "an earlier archive"));
    E2eSession session("savepanel.html");
    session.start();

    // "book" is free, so the panel does not ask; "book.prj", which is written, is not.
    ASSERT_TRUE(session.waitForWindow("GtkFileChooserDialog", true, 60s)) << session.output();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(session.focusWindow("GtkFileChooserDialog"));
    auto keys = keysFor(folder + "/book");
    keys.insert(keys.begin(), "ctrl+a");
    // The panel may complete "book" to the existing "book.prj" inline, selected: Delete takes
    // the completion back, as a user would.
    keys.push_back("Delete");
    keys.push_back("Return");
    session.pressKeys(keys);
    ASSERT_TRUE(session.waitForWindow("alert", true, 20s)) << session.output();
    EXPECT_EQ(FileContents::read(folder + "/book.prj").value_or(""), "an earlier archive");

    // Declined: the panel comes back, and cancelling it cancels the export.
    ASSERT_TRUE(session.focusWindow("alert"));
    session.pressKeys({"Escape"});
    ASSERT_TRUE(session.waitForWindow("GtkFileChooserDialog", true, 20s)) << session.output();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(session.focusWindow("GtkFileChooserDialog"));
    session.pressKeys({"Escape"});
    auto answer = session.waitForReport("export", 20s);
    ASSERT_TRUE(answer) << session.output();
    EXPECT_EQ((*answer)["kind"], "failure") << answer->dump();
    EXPECT_EQ(FileContents::read(folder + "/book.prj").value_or(""), "an earlier archive");
    fs::remove_all(folder);
}

} // namespace
} // namespace zeb::e2e
