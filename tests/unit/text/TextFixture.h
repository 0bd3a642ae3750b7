#pragma once

#include "PNGFileReader.h"
#include "TestFontBuilder.h"
#include "support/TestProfile.h"
#include "text/ZETextRenderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zeb::test {

// A profile whose bundle holds the web application's fonts: the box font "ZebTest" in a
// regular and a bold face (see TestFontBuilder), and a renderer that uses them.
class TextFixture : public testing::Test {
protected:
    struct Rendered {
        std::optional<std::string> file;
        bool isClipped = false;
    };

    TextFixture() {
        TestFontBuilder::write(fontsFolder() + "/ZebTest-Regular.ttf", {"ZebTest"});
        TestFontBuilder::write(fontsFolder() + "/ZebTest-Bold.ttf", {"ZebTest", "Bold", true});
        renderer = std::make_unique<ZETextRenderer>(fontsFolder());
    }

    std::string fontsFolder() const {
        auto folder = profile.resources() + "/sync/bundleStorage/fonts";
        std::filesystem::create_directories(folder);
        return folder;
    }

    Rendered render(const std::string& html, Dimensions millimetres, double dpi,
                    bool forceCenter = false) {
        Rendered result;
        int calls = 0;
        renderer->imageFromHTML(html, millimetres, dpi, forceCenter,
                                [&](const std::optional<std::string>& file, bool clipped) {
                                    ++calls;
                                    result = {file, clipped};
                                });
        EXPECT_EQ(calls, 1);
        return result;
    }

    // Opacity of each pixel of a rendered file, 0 to 255.
    static std::optional<PNGFileReader::Pixels> decode(const Rendered& rendered) {
        return rendered.file ? PNGFileReader::decode(*rendered.file) : std::nullopt;
    }
    static unsigned alphaAt(const PNGFileReader::Pixels& pixels, unsigned x, unsigned y) {
        return pixels.at(x, y)[3];
    }

    TestProfile profile;
    std::unique_ptr<ZETextRenderer> renderer;
};

} // namespace zeb::test
