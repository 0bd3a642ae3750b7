/*
 * End-to-end checks of shell services driven by shell.html. The fixture starts a TestWebServer,
 * puts its origin in place of {{TEST_SERVER}} in the page, routes printing to a PDF file and
 * supplies a branding resource before starting the session. The page and the test take turns. The
 * page posts a named report and then waits on a server gate; the test checks windows, geometry,
 * pixels or output and opens that gate. textOfPDF and contrast support the printing and title-bar
 * checks.
 */
#include "E2eSession.h"
#include "PageAnswers.h"
#include "TestWebServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace zeb::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

std::string textOfPDF(const std::string& path) {
    std::string text;
    // Runs pdftotext with output to stdout and stderr discarded. The path is single-quoted for the
    // shell.
    FILE* pipe = popen(("pdftotext '" + path + "' - 2>/dev/null").c_str(), "r");
    if (!pipe) {
        // The result is empty when the pipe cannot be opened or no text comes out.
        return text;
    }
    char buffer[4096];
    size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, count);
    }
    pclose(pipe);
    return text;
}

// The WCAG contrast ratio of two 0xRRGGBB colours.
double contrast(std::uint32_t first, std::uint32_t second) {
    // Each 8-bit channel is linearised with the sRGB curve, then weighted 0.2126, 0.7152 and
    // 0.0722 for red, green and blue.
    auto luminance = [](std::uint32_t rgb) {
        auto linear = [](std::uint32_t channel) {
            double value = channel / 255.0;
            return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(rgb >> 16 & 0xff) + 0.7152 * linear(rgb >> 8 & 0xff) + 0.0722 * linear(rgb & 0xff);
    };
    double a = luminance(first), b = luminance(second);
    // The ratio runs from 1 for equal colours to 21 for black against white. The added 0.05 keeps
    // the divisor above zero for black.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// This is the same colour that branding.json gives as the title-bar colour.
constexpr std::uint32_t kBrandingColour = 0x20262a; // dark: the theme's dark text disappears on it

class ShellServicesE2e : public testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<E2eSession>("shell.html");
        session_->replaceInPage("{{TEST_SERVER}}", server_.origin());
        printFile_ = session_->root() + "/printed.pdf";
        session_->setEnvironment("ZEB_PRINT_TO_FILE", printFile_);
        session_->addResource("sync/branding.json", R"({"meta": {"osx-title-bar-color": "#20262a"}})");
        session_->start();
    }

    // A missing report records a failure but returns null JSON, so the test can go on and report
    // further.
    json report(const std::string& name) {
        auto data = session_->waitForReport(name, 60s);
        EXPECT_TRUE(data) << "no report " << name << "\n" << session_->output();
        return data.value_or(json());
    }

    // server_ is declared before session_, so its origin exists when SetUp runs and it outlives
    // the session on destruction.
    TestWebServer server_;
    std::unique_ptr<E2eSession> session_;
    std::string printFile_;
};

TEST_F(ShellServicesE2e, TheTitleBarsTextAndButtonsAreReadableOnTheBrandingColour) {
    // Waiting for the first report ensures the window is up before it is measured.
    report("notifications");
    auto main = session_->windowGeometry("main");
    ASSERT_TRUE(main);
    // Title in the middle of the bar, the close button at its right end.
    const E2eSession::Geometry title{main->width / 2 - 150, 4, 300, 36};
    const E2eSession::Geometry close{main->width - 60, 4, 56, 36};
    for (const auto& area : {title, close}) {
        auto pixels = session_->windowPixels("main", area);
        ASSERT_FALSE(pixels.empty());
        // More than half the pixels in the area must be exactly the branding colour, showing the
        // bar is painted with it.
        EXPECT_GT(std::count(pixels.begin(), pixels.end(), kBrandingColour), static_cast<long>(pixels.size() / 2))
            << "the bar has the branding colour";
        auto readable = std::count_if(pixels.begin(), pixels.end(),
                                      [](std::uint32_t pixel) { return contrast(pixel, kBrandingColour) >= 4.5; });
        EXPECT_GT(readable, 20) << "at x " << area.x;
    }
}

TEST_F(ShellServicesE2e, NotificationsToastsPanelsModalWebViewsAndPrinting) {
    // Two registrations for one name: the first one's ids are removed, the second answered twice.
    const json events = report("notifications")["events"];
    EXPECT_EQ(countOf(events, "removed", "r1"), 1);
    EXPECT_EQ(countOf(events, "answer", "r1"), 0);
    EXPECT_EQ(countOf(events, "answer", "r2"), 2);
    EXPECT_EQ(countOf(events, "removed", "r2"), 0);
    for (const auto& event : events) {
        if (event.value("answer", "") == "r2") {
            EXPECT_EQ(event["payload"], "test.ping");
        }
    }

    // A toast of 0.2 s stays one second, centred on the window as the user sees it.
    report("toastShown");
    // The short timeout requires the hud to appear almost at once after the page reports the
    // toast.
    EXPECT_TRUE(session_->waitForWindow("hud", true, 0.3s));
    auto main = session_->windowGeometry("main");
    auto hud = session_->windowGeometry("hud");
    ASSERT_TRUE(main && hud);
    EXPECT_NEAR(hud->x + hud->width / 2.0, main->x + main->width / 2.0, 2);
    EXPECT_NEAR(hud->y + hud->height / 2.0, main->y + main->height / 2.0, 2);
    // Half a second in, the 0.2 s toast must still be shown. It must then vanish within two more
    // seconds.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(session_->isWindowShown("hud"));
    EXPECT_TRUE(session_->waitForWindow("hud", false, 2s));
    // Opening the gate releases the page's waiting request, so the page moves on to its next step.
    server_.openGate("toastChecked");

    EXPECT_EQ(report("badNotification")["payload"], 12);

    report("progressShown");
    EXPECT_TRUE(session_->waitForWindow("progress-panel", true, 5s));
    server_.openGate("progressChecked");
    report("progressHidden");
    EXPECT_TRUE(session_->waitForWindow("progress-panel", false, 5s));
    server_.openGate("progressHiddenChecked");

    // A navigation that reaches the pattern answers with its address and closes the window.
    EXPECT_EQ(report("modalMatched")["success"], server_.origin() + "/done?code=42");
    EXPECT_TRUE(session_->waitForWindow("modal-web-view", false, 5s));
    server_.openGate("matchChecked");

    // A 404 is cancelled and the window stays; closing it answers with the recorded error.
    report("modalOpened");
    ASSERT_TRUE(session_->waitForLine(
        [](const std::string& line) { return line.find("E | Status code > 400: 404") != std::string::npos; }, 30s))
        << session_->output();
    EXPECT_TRUE(session_->waitForWindow("modal-web-view", true, 5s));
    EXPECT_TRUE(session_->closeWindow("modal-web-view"));
    // After the 404 is cancelled, closing the window answers with failure code 305.
    EXPECT_EQ(report("modalClosed")["failure"], 305);
    EXPECT_TRUE(session_->waitForWindow("modal-web-view", false, 5s));

    EXPECT_EQ(report("badModalURL")["failure"], 12);
    EXPECT_NE(session_->output().find("E | Error in open WebViewRequest: inputInvalid"), std::string::npos);

    // window.print() lays the page out again and prints it.
    report("printRequested");
    ASSERT_TRUE(session_->waitForLine(
        [](const std::string& line) { return line.find("I | Printed to file") != std::string::npos; }, 60s))
        << session_->output();
    EXPECT_NE(textOfPDF(printFile_).find("Printable text 12345"), std::string::npos);
    server_.openGate("printChecked");

    // After the last gate opens, the program is expected to end by itself with status 0.
    auto status = session_->waitForExit(30s);
    ASSERT_TRUE(status) << session_->output();
    EXPECT_EQ(*status, 0);
}

} // namespace
} // namespace zeb::e2e
