#include "E2eSession.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <memory>

namespace zeb::e2e {
namespace {

using namespace std::chrono_literals;

// The colour of the picture's middle pixel, 0xRRGGBB; none when it is no picture.
std::optional<std::uint32_t> middleColour(const std::string& path) {
    // Loading errors are ignored; a missing or unreadable file yields null, and so nullopt.
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (!picture) {
        return std::nullopt;
    }
    int x = gdk_pixbuf_get_width(picture) / 2;
    int y = gdk_pixbuf_get_height(picture) / 2;
    // Byte offset is y times the row stride plus x times the channel count. The first three bytes
    // are red, green and blue, with or without alpha.
    const guchar* pixel =
        gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) + x * gdk_pixbuf_get_n_channels(picture);
    // Bytes 0x12, 0x34, 0x56 give 0x123456.
    std::uint32_t colour = (pixel[0] << 16) | (pixel[1] << 8) | pixel[2];
    g_object_unref(picture);
    return colour;
}

TEST(ScreenshotE2e, TakenWhenThePageReportsAndWhenItNeverDoes) {
    struct Case {
        const char* ready;
        const char* occasion;
    };
    const Case cases[] = {
        {"__bridge.call(\"general.webViewDidInit\");", "the page reported that it is ready"},
        {"", "the page loaded and painted but did not report within 5 s"},
    };
    for (const auto& c : cases) {
        // Each case runs in a fresh session with its own page and screenshot path.
        E2eSession session("screenshot.html");
        session.replaceInPage("/*READY*/", c.ready);
        auto path = session.root() + "/shot.png";
        session.addArguments({"--screenshot", path});
        session.start();
        auto line = session.waitForLine(
            [](const std::string& text) { return text.find("screenshot") != std::string::npos; }, 60s);
        ASSERT_TRUE(line) << session.output();
        EXPECT_NE(line->find("Saved the screenshot " + path + ": " + c.occasion), std::string::npos) << *line;
        EXPECT_EQ(middleColour(path), 0x3366ccu) << c.occasion;
    }
}

} // namespace
} // namespace zeb::e2e
