#include "E2eSession.h"
#include "PageAnswers.h"

#include "PictureFixtures.h"
#include "core/Hashing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zeb::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// The desktop's Pictures folder of the session's profile, with `count` pictures in it.
std::string picturesFolder(E2eSession& session, int count) {
    auto pictures = session.root() + "/home/Bilder";
    fs::create_directories(pictures);
    fs::create_directories(session.root() + "/config");
    std::ofstream(session.root() + "/config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << pictures << "\"\n";
    test::PictureFixtures::writeJpeg(pictures + "/000.jpg", 400, 200);
    for (int i = 1; i < count; ++i) {
        char name[16];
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
    EXPECT_EQ(scaled[0]["resizedWidth"], 100);
    EXPECT_EQ(scaled[0]["resizedHeight"], 50);
    EXPECT_EQ(results["fetched"]["status"], 200) << results["fetched"].dump();
    EXPECT_EQ(results["fetched"]["length"], scaled[0]["uploadSize"]);
    std::string url = scaled[0]["url"];
    EXPECT_EQ(scaled[0]["checksum"], checksumOfFile(url.substr(url.find("/_file") + 6)));

    EXPECT_EQ(payloads(results["retain"], "success"), json::array({true}));
    EXPECT_EQ(payloads(results["contexts"], "success"), json::array({json::array({"book"})}));

    // A picture written into the watched folder reaches the page as one change.
    session.forgetOutput();
    test::PictureFixtures::writeJpeg(pictures + "/new.jpg", 10, 10);
    auto change = session.waitForReport("watched1", 20s);
    ASSERT_TRUE(change) << session.output();
    EXPECT_EQ((*change)["kind"], "extra");
    EXPECT_EQ((*change)["payload"]["id"], roots[0][0]["id"]);
}

} // namespace
} // namespace zeb::e2e
