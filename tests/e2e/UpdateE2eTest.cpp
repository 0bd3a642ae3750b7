/*
 * Runs the page "update.html" in an end-to-end session against two content servers, each built
 * over files written into the session root, and checks the JSON report the page sends back under
 * "update". The page learns the servers' URLs only through placeholders replaced in it, so every
 * replacement has to come before start(). One server answers at once and the other delays its
 * archive. The checks cover an empty URL, the file list, the progress and outcome of fetching
 * missing files, the installed content with its timestamp, and a cancelled slow transfer.
 */
#include "E2eSession.h"
#include "PageAnswers.h"

#include "ContentServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zeb::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// Creates the parent folders first so a path several folders deep can be written in one call; an
// existing file is truncated.
void writeFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

TEST(UpdateE2e, InstallsAnUpdateFromTheContentServerAndCancelsASlowOne) {
    E2eSession session("update.html");
    writeFile(session.root() + "/content/modal-done.html", "<p>updated</p>");
    writeFile(session.root() + "/slow-content/later.js", "var later = true;");
    ContentServer content(session.root() + "/content");
    ContentServer slowContent(session.root() + "/slow-content");
    slowContent.setArchiveDelay(30);
    // The expected timestamp comes from the file map of the same folder the content server serves,
    // so it matches what the page is told.
    auto timestamp = *ContentServer::filemapOf(session.root() + "/content")->ts;
    session.replaceInPage("__FILEMAP_URL__", content.origin() + ContentServer::filemapPath);
    session.replaceInPage("__MISSING_URL__", content.origin() + ContentServer::missingFilesPath);
    session.replaceInPage("__SLOW_FILEMAP_URL__", slowContent.origin() + ContentServer::filemapPath);
    session.replaceInPage("__SLOW_MISSING_URL__", slowContent.origin() + ContentServer::missingFilesPath);

    session.start();
    // The report is awaited for up to 90 seconds; when it never comes, the session output is
    // printed with the failure.
    auto report = session.waitForReport("update", 90s);
    ASSERT_TRUE(report) << session.output();
    const json& results = *report;

    EXPECT_EQ(payloads(results["emptyURL"], "failure"), json::array({12}));
    // The expected size is the length of the one file written into the content folder above.
    EXPECT_EQ(payloads(results["fileList"], "success"),
              json::array({{{"size", std::string("<p>updated</p>").size()}, {"timestamp", timestamp}}}));

    // Download reports first, then installation reports, then the success.
    const json& missing = results["missing"];
    EXPECT_EQ(payloads(missing, "success"), json::array({true})) << missing.dump();
    std::vector<int> steps;
    for (const auto& progress : payloads(missing, "extra")) {
        steps.push_back(progress["step"]);
    }
    // Steps 0 and 1 must both appear and stay in non-decreasing order, so every step-0 report
    // comes before every step-1 report: 0,0,1,1 passes, 0,1,0 fails.
    EXPECT_TRUE(std::count(steps.begin(), steps.end(), 0) > 0 && std::count(steps.begin(), steps.end(), 1) > 0)
        << missing.dump();
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end())) << missing.dump();

    EXPECT_NE(results["before"], "<p>updated</p>");
    EXPECT_EQ(results["after"], "<p>updated</p>");
    EXPECT_EQ(results["timeStampAfter"], timestamp) << "before: " << results["timeStampBefore"];

    EXPECT_EQ(payloads(results["slowFileList"], "success").size(), 1u) << results["slowFileList"].dump();
    EXPECT_EQ(payloads(results["cancelled"], "failure"), json::array({301})) << results["cancelled"].dump();
}

} // namespace
} // namespace zeb::e2e
