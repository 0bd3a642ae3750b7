/*
 * Runs the program through second copies, crashes, signals and failed starts with the lifecycle
 * fixture page, whose {{MODE}} placeholder picks the page's behaviour. Each test checks exit
 * statuses, logged lines and what is left in the temporary profile. A visit count kept in the
 * page's web data shows whether that data survived a restart or a reload. Between runs,
 * forgetOutput() must come before start() or before a reload, or waitForReport() would at once
 * find the earlier "loaded" report.
 */
#include "E2eSession.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>

#include <thread>

namespace zeb::e2e {
namespace {

using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(LifecycleE2e, ASecondCopyShowsTheFirstAndLeavesItsWebDataAlone) {
    E2eSession session("lifecycle.html");
    session.replaceInPage("{{MODE}}", "plain");
    session.start();
    auto first = session.waitForReport("loaded", 60s);
    ASSERT_TRUE(first) << session.output();
    EXPECT_EQ((*first)["visits"], 1);

    // The second copy must end by itself with status 0 and say on its own standard error that a
    // copy already runs, while the first copy logs that it was started. An empty status means the
    // second copy still ran after 30 seconds.
    auto [status, errors] = session.runAnotherCopy(30s);
    ASSERT_TRUE(status) << errors;
    EXPECT_EQ(*status, 0) << errors;
    EXPECT_TRUE(contains(errors, "already running with this profile")) << errors;
    EXPECT_TRUE(session.waitForLine(
        [](const std::string& line) { return contains(line, "Another copy was started with this profile"); }, 10s))
        << session.output();

    // Local storage reaches the disk a moment after it is set.
    std::this_thread::sleep_for(2s);
    // No close handler: closing closes.
    ASSERT_TRUE(session.closeWindow("main"));
    auto closed = session.waitForExit(30s);
    ASSERT_TRUE(closed) << session.output();
    EXPECT_EQ(*closed, 0);

    session.forgetOutput();
    session.start();
    auto again = session.waitForReport("loaded", 60s);
    ASSERT_TRUE(again) << session.output();
    EXPECT_EQ((*again)["visits"], 2) << "the web data of the first run was lost";
}

TEST(LifecycleE2e, ADamagedUpdateDatabaseIsSetAsideAndATerminationSignalQuitsWhenThePageDoesNot) {
    E2eSession session("lifecycle.html");
    session.replaceInPage("{{MODE}}", "stubborn");
    auto updateFolder = session.root() + "/data/app.zeb.Desktop/Update Storage";
    std::filesystem::create_directories(updateFolder);
    // Four kilobytes of 'x' are no usable database. The program must say it cannot be used and
    // move it aside under a name starting with update.db.damaged-, and exactly one such file shows
    // it was moved once.
    std::ofstream(updateFolder + "/update.db") << std::string(4096, 'x');
    session.start();
    ASSERT_TRUE(session.waitForReport("loaded", 60s)) << session.output();
    EXPECT_TRUE(contains(session.output(), "cannot be used")) << session.output();
    int damaged = 0;
    for (const auto& entry : std::filesystem::directory_iterator(updateFolder)) {
        damaged += entry.path().filename().string().starts_with("update.db.damaged-") ? 1 : 0;
    }
    EXPECT_EQ(damaged, 1);

    // In stubborn mode the page keeps the window from closing. The closeRequested report shows the
    // page was asked, and status 0 shows the signal still ended the program.
    ASSERT_TRUE(session.signalProgram(SIGTERM));
    EXPECT_TRUE(session.waitForReport("closeRequested", 10s)) << session.output();
    auto status = session.waitForExit(30s);
    ASSERT_TRUE(status) << session.output();
    EXPECT_EQ(*status, 0);
}

TEST(LifecycleE2e, AKilledWebProcessIsLoggedReloadedOnceAndClosingStillWorks) {
    E2eSession session("lifecycle.html");
    session.replaceInPage("{{MODE}}", "stubborn");
    session.start();
    ASSERT_TRUE(session.waitForReport("loaded", 60s)) << session.output();

    // Cleared first so that the waits below find the crash line and the reload's "loaded" report
    // rather than the first ones. The count reads 2 because the reloaded page sees the visit the
    // first load stored.
    session.forgetOutput();
    ASSERT_TRUE(session.killWebProcesses());
    EXPECT_TRUE(session.waitForLine(
        [](const std::string& line) { return contains(line, "E | The web process of the page"); }, 10s))
        << session.output();
    auto reloaded = session.waitForReport("loaded", 60s);
    ASSERT_TRUE(reloaded) << session.output();
    EXPECT_EQ((*reloaded)["visits"], 2);

    // A second crash within the minute is not reloaded; the dead page's handler is forgotten.
    session.forgetOutput();
    ASSERT_TRUE(session.killWebProcesses());
    EXPECT_TRUE(session.waitForLine(
        [](const std::string& line) { return contains(line, "not reloading again within a minute"); }, 10s))
        << session.output();
    ASSERT_TRUE(session.closeWindow("main"));
    auto status = session.waitForExit(30s);
    ASSERT_TRUE(status) << session.output();
    EXPECT_EQ(*status, 0);
}

TEST(LifecycleE2e, AMalformedInfoFileStopsTheProgramBeforeItWritesAnything) {
    E2eSession session("lifecycle.html");
    // The trailing comma makes the file invalid JSON. The program must exit with status 1 before
    // it creates any of the four profile folders under the root.
    session.addResource("info.json", R"({"CFBundleIdentifier": "com.example.zeb",})");
    session.start();
    auto status = session.waitForExit(30s);
    ASSERT_TRUE(status) << session.output();
    EXPECT_EQ(*status, 1);
    EXPECT_TRUE(contains(session.output(), "info.json is not valid JSON")) << session.output();
    for (const char* folder : {"config", "data", "cache", "state"}) {
        EXPECT_FALSE(std::filesystem::exists(session.root() + "/" + folder)) << folder;
    }
}

// The data folder cannot be written (a file stands where it belongs, which stops even a
// superuser): a user who started the program from the desktop is told why in a dialog, and
// the terminal says it too; closing the dialog ends the program with status 1.
TEST(LifecycleE2e, AnUnwritableDataFolderIsExplainedInADialogBeforeTheProgramStops) {
    E2eSession session("lifecycle.html");
    // A plain file at the data folder's path makes that folder impossible to create.
    std::ofstream(session.root() + "/data") << "not a folder";
    session.start();
    ASSERT_TRUE(session.waitForWindow("fatal-error", true, 60s)) << session.output();
    // An empty result after one second shows the program is still running while the dialog is
    // open.
    EXPECT_FALSE(session.waitForExit(1s)) << "the program waits for the dialog";
    EXPECT_TRUE(contains(session.output(), "Fatal error: ")) << session.output();
    ASSERT_TRUE(session.closeWindow("fatal-error"));
    auto status = session.waitForExit(30s);
    ASSERT_TRUE(status) << session.output();
    EXPECT_EQ(*status, 1);
}

} // namespace
} // namespace zeb::e2e
