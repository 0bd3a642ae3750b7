#include "E2eSession.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zeb::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Every promise of the page helper settles: answers resolve, failures reject with an Error that
// carries the code and the call's name, and calls the program drops resolve with undefined.
TEST(PageHelperE2e, EveryCallSettles) {
    E2eSession session("settle.html");
    session.start();
    auto report = session.waitForReport("settle", 60s);
    ASSERT_TRUE(report) << session.output();
    const json& data = *report;

    for (const char* dropped : {"unknownObject", "unknownFunction", "neverAnswers"}) {
        EXPECT_EQ(data[dropped], json({{"resolved", "undefined"}})) << dropped;
    }
    EXPECT_EQ(data["answered"], json({{"resolved", false}}));

    struct Failure {
        const char* call;
        int code;
        const char* functionName;
    };
    // The storage failure's own code comes first; the later 12 of the dispatcher is ignored.
    for (const auto& failure : {Failure{"missingParameter", 12, "general.log"},
                                Failure{"storageFailure", 100, "file.readText"},
                                Failure{"alwaysFails", 1, "orientation.type"}}) {
        const json& rejected = data[failure.call]["rejected"];
        EXPECT_EQ(rejected["isError"], true) << failure.call;
        EXPECT_EQ(rejected["code"], failure.code) << failure.call;
        EXPECT_EQ(rejected["functionName"], failure.functionName) << failure.call;
    }

    // Repeated success answers: the promise has the first, onAnswer sees each.
    EXPECT_EQ(data["observedFirst"], "ZebSettleTest");
    EXPECT_EQ(data["observedAll"], json::array({"ZebSettleTest", "ZebSettleTest"}));
    auto status = session.waitForExit(30s);
    ASSERT_TRUE(status) << session.output();
    EXPECT_EQ(*status, 0);
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The page of a working folder: reports its own version and a data file read through the data
// route.
std::string workingPage(const std::string& version) {
    return "<!DOCTYPE html><html><body><script>\n"
           "fetch('/_data/notes/extra.txt').then(function (r) { return r.text(); }).then(function (extra) {\n"
           "  __bridge.post({ name: 'general.log', parameters: JSON.stringify('REPORT ' + JSON.stringify(\n"
           "    { name: 'working', data: { version: '" + version + "', extra: extra, href: location.pathname } })) });\n"
           "});\n"
           "</script></body></html>\n";
}

// --webapp DIR serves the start page and the data route from the working folder, and an edit
// there reloads the page with the edited files; nothing is repacked.
TEST(PageHelperE2e, WorkingFolderIsServedAndReloadedOnChange) {
    E2eSession session("settle.html");
    auto folder = std::filesystem::path(session.root()) / "working";
    writeText(folder / "index.html", workingPage("one"));
    writeText(folder / "notes/extra.txt", "first notes");
    session.addArguments({"--webapp", folder.string(), "--inspect"});
    session.start();
    auto first = session.waitForReport("working", 60s);
    ASSERT_TRUE(first) << session.output();
    EXPECT_EQ((*first)["version"], "one");
    EXPECT_EQ((*first)["extra"], "first notes");
    EXPECT_EQ((*first)["href"], "/_webapp/index.html");

    session.forgetOutput();
    writeText(folder / "notes/extra.txt", "edited notes");
    writeText(folder / "index.html", workingPage("two"));
    auto second = session.waitForReport("working", 30s);
    ASSERT_TRUE(second) << session.output();
    EXPECT_EQ((*second)["version"], "two");
    EXPECT_EQ((*second)["extra"], "edited notes");
}

} // namespace
} // namespace zeb::e2e
