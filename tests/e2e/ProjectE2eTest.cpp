#include "E2eSession.h"

#include "core/FileContents.h"
#include "core/Hashing.h"

#include <gtest/gtest.h>

#include <filesystem>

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

} // namespace
} // namespace zeb::e2e
