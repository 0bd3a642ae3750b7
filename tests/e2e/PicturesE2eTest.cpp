/*
 * End-to-end tests of the pictures page, each run against a profile built inside the session's
 * root. picturesFolder creates a Pictures folder, names it in a user-dirs.dirs file, and fills it
 * with copies of one generated JPEG. Each test then starts the session and waits for the page's
 * "pictures" report. The first test reads the recorded answers through payloads, checking roots,
 * slicing, scaling, retain and contexts, and then watches the folder for a new file. The second
 * starts a separate drag-source process holding file URIs, drags it onto the main window and
 * counts the bookmark files that result.
 */
#include "E2eSession.h"
#include "PageAnswers.h"

#include "PictureFixtures.h"
#include "core/files/Hashing.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

namespace zeb::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// The desktop's Pictures folder of the session's profile, with `count` pictures in it.
std::string picturesFolder(E2eSession& session, int count) {
    // The folder lies under the session's root, so each test gets a fresh, empty one.
    auto pictures = session.root() + "/home/Bilder";
    fs::create_directories(pictures);
    fs::create_directories(session.root() + "/config");
    // The program reads the Pictures folder from XDG_PICTURES_DIR in this file.
    std::ofstream(session.root() + "/config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << pictures << "\"\n";
    // Only one picture is encoded; the rest are byte copies of it. With count 60 the folder holds
    // 000.jpg to 059.jpg, and with count 1 only 000.jpg.
    test::PictureFixtures::writeJpeg(pictures + "/000.jpg", 400, 200);
    for (int i = 1; i < count; ++i) {
        char name[16];
        // %03d zero-pads the index, so i = 7 gives "/007.jpg".
        std::snprintf(name, sizeof name, "/%03d.jpg", i);
        fs::copy_file(pictures + "/000.jpg", pictures + name);
    }
    return pictures;
}

TEST(PicturesE2e, BrowsesLoadsRetainsAndWatchesThePicturesFolder) {
    E2eSession session("pictures.html");
    auto pictures = picturesFolder(session, 60);
    session.start();
    auto report = session.waitForReport("pictures", 90s);
    ASSERT_TRUE(report) << session.output();
    const json& results = *report;

    auto roots = payloads(results["roots"], "success");
    // payloads keeps only the "success" answers, so this requires exactly one successful roots
    // answer.
    ASSERT_EQ(roots.size(), 1u) << results.dump();
    ASSERT_EQ(roots[0].size(), 1u);
    EXPECT_EQ(roots[0][0]["name"], "Bilder");

    // 60 pictures: a slice of 50, then the last slice of 10.
    auto slices = payloads(results["items"], "success");
    ASSERT_EQ(slices.size(), 2u) << results["items"].dump();
    EXPECT_EQ(slices[0]["items"].size(), 50u);
    EXPECT_EQ(slices[1]["items"].size(), 10u);
    EXPECT_EQ(slices[1]["flags"]["isLast"], "true");

    auto scaled = payloads(results["scaled"], "success");
    ASSERT_EQ(scaled.size(), 1u) << results["scaled"].dump();
    // The 400x200 source keeps its 2:1 ratio when scaled, giving 100x50.
    EXPECT_EQ(scaled[0]["resizedWidth"], 100);
    EXPECT_EQ(scaled[0]["resizedHeight"], 50);
    EXPECT_EQ(results["fetched"]["status"], 200) << results["fetched"].dump();
    EXPECT_EQ(results["fetched"]["length"], scaled[0]["uploadSize"]);
    std::string url = scaled[0]["url"];
    // The text after "/_file" (6 characters) in the URL is the file's path. Hashing that file must
    // match the reported checksum.
    EXPECT_EQ(scaled[0]["checksum"], checksumOfFile(url.substr(url.find("/_file") + 6)));

    EXPECT_EQ(payloads(results["retain"], "success"), json::array({true}));
    EXPECT_EQ(payloads(results["contexts"], "success"), json::array({json::array({"book"})}));

    // A picture written into the watched folder reaches the page as one change.
    session.forgetOutput();
    // The write comes after forgetOutput, so the wait only sees a report produced after it.
    test::PictureFixtures::writeJpeg(pictures + "/new.jpg", 10, 10);
    auto change = session.waitForReport("watched1", 20s);
    ASSERT_TRUE(change) << session.output();
    EXPECT_EQ((*change)["kind"], "extra");
    // The change carries the id of the one root from the roots answer.
    EXPECT_EQ((*change)["payload"]["id"], roots[0][0]["id"]);
}

TEST(PicturesE2e, FoldersDroppedOnTheWindowJoinTheLibrary) {
    E2eSession session("pictures.html");
    // One picture is enough here; only the Pictures root needs to exist.
    picturesFolder(session, 1);
    auto first = session.root() + "/home/Reise";
    auto second = session.root() + "/home/Feier";
    fs::create_directories(first);
    fs::create_directories(second);
    // A plain file among the dropped URIs. The expected count of 3 bookmarks leaves no room for it
    // to be added.
    std::ofstream(session.root() + "/home/note.txt") << "not a folder";
    session.start();
    ASSERT_TRUE(session.waitForReport("pictures", 90s)) << session.output();

    // g_filename_to_uri returns an allocated file URI; it is copied into a std::string and then
    // freed.
    auto uri = [](const std::string& path) {
        gchar* text = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        std::string result(text);
        g_free(text);
        return result;
    };
    std::vector<std::string> arguments = {ZEB_DRAG_SOURCE, uri(first), uri(session.root() + "/home/note.txt"),
                                          uri(second)};
    // argv points into the strings owned by arguments, so arguments must outlive the spawn. The
    // trailing nullptr ends the list, as g_spawn_async requires.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // The drag source gets DISPLAY set to the session's display, so its window opens where the
    // main window is.
    gchar** environment = g_environ_setenv(g_get_environ(), "DISPLAY", session.displayName().c_str(), TRUE);
    GPid source = 0;
    ASSERT_TRUE(g_spawn_async(nullptr, argv.data(), environment, G_SPAWN_DEFAULT, nullptr, nullptr, &source, nullptr));
    g_strfreev(environment);
    ASSERT_TRUE(session.waitForWindow("drag-source", true, 20s));

    ASSERT_TRUE(session.dragPointer("drag-source", "main"));
    auto changed = session.waitForReport("rootsChanged", 20s);
    // The drag source is stopped before the result is asserted, so a failed wait does not leave it
    // running.
    kill(source, SIGTERM);
    g_spawn_close_pid(source);
    ASSERT_TRUE(changed) << session.output();
    int bookmarks = 0;
    for (const auto& entry : fs::directory_iterator(session.root() + "/data/app.zeb.Desktop/Bookmarks")) {
        bookmarks += entry.path().extension() == ".bkmrk";
    }
    EXPECT_EQ(bookmarks, 3); // the Pictures folder and the two dropped folders
}

} // namespace
} // namespace zeb::e2e
