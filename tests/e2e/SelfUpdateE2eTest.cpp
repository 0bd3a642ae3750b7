#include "E2eSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace zeb::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The program run from its build folder cannot replace itself: "updateApplication" opens the
// desktop's software centre at the program's page, through the default handler of the
// "appstream" scheme (here a recorder registered in the test's profile).
TEST(SelfUpdateE2e, UpdateApplicationFromABuildFolderOpensTheSoftwareCentrePage) {
    E2eSession session("selfupdate.html");
    auto record = session.root() + "/opened.txt";
    fs::create_directories(session.root() + "/data/applications");
    fs::create_directories(session.root() + "/config");
    std::ofstream(session.root() + "/data/applications/appstream-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
           "MimeType=x-scheme-handler/appstream;\nExec=/bin/sh -c 'echo \"$1\" >> "
        << record << "' sh %u\n";
    std::ofstream(session.root() + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/appstream=appstream-recorder.desktop\n";
    session.start();
    ASSERT_TRUE(session.waitForReport("asked", 60s)) << session.output();
    std::string opened;
    for (int i = 0; i < 100 && opened.empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        std::ifstream in(record);
        std::getline(in, opened);
    }
    EXPECT_EQ(opened, "appstream://app.zeb.Desktop") << session.output();
}

} // namespace
} // namespace zeb::e2e
