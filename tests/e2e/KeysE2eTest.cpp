#include "E2eSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace zeb::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Real key presses through the display's test extension, on a page with an input and a canvas
// editor that handles some of the menu's shortcuts itself.
class KeysE2e : public testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<E2eSession>("keys.html");
        session_->start();
        ASSERT_TRUE(session_->waitForReport("ready", 60s)) << session_->output();
        // The menu bar is built once the page reports; then the page takes the keyboard.
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(session_->clickWindow("main"));
        std::this_thread::sleep_for(500ms);
    }

    json report(const std::string& name) {
        auto data = session_->waitForReport(name, 30s);
        EXPECT_TRUE(data) << "no report " << name << "\n" << session_->output();
        return data.value_or(json());
    }

    std::unique_ptr<E2eSession> session_;
};

TEST_F(KeysE2e, ThePageGetsShortcutsFirstAndTheMenuOnlyWhatItLeaves) {
    // In the input the page handles nothing: WebKit's editing selects, and Ctrl+N, which the
    // page sees too, reaches the menu once.
    session_->pressKeys({"a", "b", "ctrl+a", "c", "ctrl+n"});
    json first = report("action-1");
    EXPECT_EQ(first["id"], "file.new");
    EXPECT_EQ(first["field"], "c");
    EXPECT_EQ(first["keys"], json::array({"a", "b", "ctrl+a", "c", "ctrl+n"}));

    // The canvas handles Ctrl+Z, Ctrl+S and Ctrl+A: neither Save nor the editing items run
    // (an undo would take the "c" from the input), and Ctrl+N still reaches the menu.
    session_->pressKeys({"Tab", "ctrl+z", "ctrl+s", "ctrl+a", "ctrl+n"});
    json seen = first["keys"];
    seen.push_back("Tab");
    for (std::string key : {"z", "s", "a"}) {
        seen.push_back("ctrl+" + key);
        EXPECT_EQ(report("canvas-" + key), seen) << key;
    }
    EXPECT_EQ(report("action-2")["id"], "file.new");
    session_->pressKeys({"F2"});
    json summary = report("summary");
    EXPECT_EQ(summary["actions"], json::array({"file.new", "file.new"})) << "each unhandled shortcut fires once";
    EXPECT_EQ(summary["field"], "c");
    EXPECT_EQ(summary["focus"], "canvas");
    EXPECT_EQ(summary["keys"], json::array({"a", "b", "ctrl+a", "c", "ctrl+n", "Tab", "ctrl+z", "ctrl+s", "ctrl+a",
                                            "ctrl+n", "F2"}));
}

TEST_F(KeysE2e, AStuckPageDoesNotHoldCtrlQ) {
    session_->pressKeys({"ctrl+k"});
    ASSERT_TRUE(report("stuck").is_boolean());
    std::this_thread::sleep_for(1s);
    // The page registered no close handler: once the shortcut runs the program ends.
    session_->pressKeys({"ctrl+q"});
    EXPECT_EQ(session_->waitForExit(20s), 0) << session_->output();
}

} // namespace
} // namespace zeb::e2e
