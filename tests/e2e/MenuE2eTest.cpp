#include "E2eSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace zeb::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The shipped menu description, with one item hidden by the bundle, driven with the keyboard
// through the display as a user would.
class MenuE2e : public testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<E2eSession>("menu.html");
        session_->addResource("sync/hiddenMenu.json", R"({"file.print": true, "file.open": false})");
        session_->setEnvironment("ZEB_LOG_LEVEL", "debug");
        session_->start();
    }

    json report(const std::string& name) {
        auto data = session_->waitForReport(name, 60s);
        EXPECT_TRUE(data) << "no report " << name << "\n" << session_->output();
        return data.value_or(json());
    }

    bool logged(const std::string& text) {
        return session_->waitForLine([&](const std::string& line) { return line.find(text) != std::string::npos; },
                                     5s)
            .has_value();
    }

    std::unique_ptr<E2eSession> session_;
};

TEST_F(MenuE2e, BuildsTheShippedBarAsksThePageAndRunsItsActions) {
    // Built once the page is ready: one script per menu asks for all of its editor items, the
    // hidden one left out, submenus before the bar.
    const json expectedBatches = json::array({
        json::array({"file.new", "file.open", "file.save", "file.saveAs", "file.export"}),
        json::array({"edit.duplicate", "edit.delete"}),
        json::array({"view.zoomIn", "view.zoomOut", "view.actualSize", "view.previousPage", "view.nextPage",
                     "view.showGrid"}),
        json::array({"help.guide", "help.shortcuts"}),
        json::array({"file", "view", "help"}),
    });
    for (size_t i = 0; i < expectedBatches.size(); ++i) {
        EXPECT_EQ(report("batch-" + std::to_string(i + 1)), expectedBatches[i]) << i;
    }
    EXPECT_TRUE(logged("Menu item \"file\" is now \"Project\", enabled"));
    EXPECT_TRUE(logged("Menu item \"file.save\" is now \"Save Project\", disabled"));
    EXPECT_TRUE(logged("Error updating menu item: the answer is not a JSON object: not a descriptor"));

    // Plain letters and Backspace go to the page's input, although Ctrl+S, Ctrl+N and a bare
    // Backspace are shortcuts of the menu; the disabled item's shortcut does nothing.
    ASSERT_TRUE(session_->clickWindow("main"));
    std::this_thread::sleep_for(500ms);
    session_->pressKeys({"s", "n", "b", "BackSpace", "ctrl+s", "ctrl+n"});
    json first = report("action-1");
    EXPECT_EQ(first["id"], "file.new");
    EXPECT_EQ(first["type"], "string");
    EXPECT_EQ(first["field"], "sn");

    // Opening the submenu asks the page once and applies the new state: Ctrl+S now works.
    session_->pressKeys({"F10"});
    EXPECT_EQ(report("batch-6"), expectedBatches[0]);
    EXPECT_TRUE(logged("Menu item \"file.save\" is now \"Save Project\", enabled"));
    session_->pressKeys({"Escape", "ctrl+s"});
    json second = report("action-2");
    EXPECT_EQ(second["id"], "file.save");
    EXPECT_EQ(second["batches"], 6) << "one script for the opening";

    // Choosing an item in the open menu: the third menu is View, its first item Zoom In.
    session_->pressKeys({"F10", "Right", "Right", "Down", "Return"});
    json third = report("action-3");
    EXPECT_EQ(third["id"], "view.zoomIn");
    EXPECT_EQ(third["batches"], 9) << "File, Edit and View opened on the way, each asked once";
    EXPECT_EQ(report("batch-8"), expectedBatches[1]);
    EXPECT_EQ(report("batch-9"), expectedBatches[2]);

    // In the page's input the editing shortcuts are WebKit's own: the page gets them first.
    session_->pressKeys({"ctrl+a", "ctrl+x", "ctrl+n"});
    EXPECT_EQ(report("action-4")["field"], "");
    session_->pressKeys({"ctrl+v", "ctrl+v", "ctrl+z", "ctrl+v", "ctrl+n"});
    EXPECT_EQ(report("action-5")["field"], "snsn");
}

} // namespace
} // namespace zeb::e2e
