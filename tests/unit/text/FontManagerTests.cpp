/*
 * Tests FontDescriptor's ordering and JSON form, and the font list FontManager builds from
 * fontconfig's installed faces together with faces from an application folder. The fixture
 * generates font files with TestFontBuilder into a folder under the test profile, points
 * FONTCONFIG_FILE at a configuration naming only that folder and a cache under the profile, and
 * restores the earlier variable in its destructor. It also sets the local server port, so
 * application fonts get a known address. Each test constructs FontManager after the fixture, once
 * the environment is in place.
 */
#include "TestFontBuilder.h"
#include "support/TestProfile.h"
#include "text/fonts/FontManager.h"

#include "core/LocalServerAddress.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace zeb {
namespace {

using test::TestFontBuilder;

// Field order is bold, display names, italic, name, path; installed fonts are expected to have an
// empty path.
FontDescriptor installed(const std::string& family, bool bold, bool italic) {
    return {bold, {family}, italic, family, ""};
}

// Order is by name, then non-bold before bold, then upright before italic.
TEST(FontDescriptorTest, SortsByNameThenRegularBeforeBoldThenUprightBeforeItalic) {
    std::vector<FontDescriptor> fonts{
        installed("B", true, true),  installed("B", false, true),  installed("A", true, false),
        installed("B", true, false), installed("B", false, false), installed("B", true, true),
    };
    // Equal descriptors are kept, so both "B" bold italic entries remain.
    std::sort(fonts.begin(), fonts.end());
    std::vector<FontDescriptor> expected{
        installed("A", true, false), installed("B", false, false), installed("B", false, true),
        installed("B", true, false), installed("B", true, true),   installed("B", true, true),
    };
    EXPECT_EQ(fonts, expected);
    // The comparison is strict: an element is never less than itself.
    EXPECT_FALSE(installed("B", true, true) < installed("B", true, true));
}

TEST(FontDescriptorTest, EncodesTheEditorsKeys) {
    FontDescriptor font{true, {"Shown"}, false, "Family", "http://localhost:1/_data/fonts/F.ttf"};
    // The keys are dumped in alphabetical order, and display names become an object.
    EXPECT_EQ(nlohmann::json(font).dump(),
              R"({"bold":true,"displayNames":{"c":"Shown"},"italic":false,"name":"Family",)"
              R"("path":"http://localhost:1/_data/fonts/F.ttf"})");
}

// The installed fonts are a generated folder named by a fontconfig file of the test's own.
class FontManagerTest : public testing::Test {
protected:
    FontManagerTest() {
        auto installedFolder = profile.root() + "/installed";
        // The application folder has to exist even in tests that add nothing to it.
        std::filesystem::create_directories(installedFolder);
        std::filesystem::create_directories(applicationFolder());
        TestFontBuilder::write(installedFolder + "/Foo.ttf", {"Foo"});
        TestFontBuilder::write(installedFolder + "/Inst-R.ttf", {"Installed"});
        TestFontBuilder::write(installedFolder + "/Inst-I.ttf",
                               {"Installed", "Italic", false, true});
        TestFontBuilder::write(installedFolder + "/Inst-B.ttf", {"Installed", "Bold", true, false});
        TestFontBuilder::write(installedFolder + "/Inst-BI.ttf",
                               {"Installed", "Bold Italic", true, true});
        auto configuration = profile.root() + "/fonts.conf";
        std::ofstream(configuration)
            << "<?xml version=\"1.0\"?><fontconfig><dir>" << installedFolder << "</dir><cachedir>"
            << profile.root() << "/fontcache</cachedir></fontconfig>";
        // The earlier value is saved so the destructor can restore it or unset the variable.
        const char* previous = g_getenv("FONTCONFIG_FILE");
        previousConfiguration = previous ? std::optional<std::string>(previous) : std::nullopt;
        g_setenv("FONTCONFIG_FILE", configuration.c_str(), TRUE);
        // This port appears in the expected path of application fonts.
        LocalServerAddress::setPort(4321);
    }
    ~FontManagerTest() override {
        if (previousConfiguration) {
            g_setenv("FONTCONFIG_FILE", previousConfiguration->c_str(), TRUE);
        } else {
            g_unsetenv("FONTCONFIG_FILE");
        }
    }

    std::string applicationFolder() const {
        return profile.resources() + "/sync/bundleStorage/fonts";
    }

    test::TestProfile profile;
    std::optional<std::string> previousConfiguration;
};

TEST_F(FontManagerTest, ApplicationFontsComeWithTheirAddressAndHideInstalledNamesakes) {
    // A bold "Foo" in the application folder hides the installed regular "Foo", even though the
    // two faces differ.
    TestFontBuilder::write(applicationFolder() + "/Foo-Bold.ttf", {"Foo", "Bold", true, false});
    TestFontBuilder::write(applicationFolder() + "/Ignored.otf", {"Ignored"});
    // Neither this unreadable file nor the .otf font appears in the expected list.
    std::ofstream(applicationFolder() + "/Broken.ttf") << "not a font";

    auto fonts = FontManager(applicationFolder()).availableFonts();
    std::sort(fonts.begin(), fonts.end());

    std::vector<FontDescriptor> expected{
        {true, {"Foo"}, false, "Foo", "http://localhost:4321/_data/fonts/Foo-Bold.ttf"},
        installed("Installed", false, false),
        installed("Installed", false, true),
        installed("Installed", true, false),
        installed("Installed", true, true),
    };
    EXPECT_EQ(fonts, expected);
}

TEST_F(FontManagerTest, DuplicateFacesCollapse) {
    // A second file with the same face adds no second entry.
    TestFontBuilder::write(profile.root() + "/installed/Inst-R-copy.ttf", {"Installed"});
    auto fonts = FontManager(applicationFolder()).availableFonts();
    EXPECT_EQ(std::count(fonts.begin(), fonts.end(), installed("Installed", false, false)), 1);
    // Without an application "Foo", the installed "Foo" is listed once.
    EXPECT_EQ(std::count(fonts.begin(), fonts.end(), installed("Foo", false, false)), 1);
}

} // namespace
} // namespace zeb
