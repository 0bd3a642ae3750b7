/*
 * Checks Bundle, which reads info.json, localized strings and resource files from a resources
 * folder, along with the helpers built on it. These are the user agent, the application folders
 * named after the bundle identifier, and the MD5 and UUID helpers. Each BundleTest gets its own
 * TestProfile, and the tests write files into it before constructing a Bundle. Bundle::main(),
 * applicationUserAgent and AppDirectories resolve against that profile in these tests.
 */
#include "core/AppDirectories.h"
#include "core/Bundle.h"
#include "core/files/Hashing.h"
#include "core/UserAgent.h"
#include "support/TestProfile.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>

namespace zeb {
namespace {

class BundleTest : public testing::Test {
protected:
    test::TestProfile profile;
};

TEST_F(BundleTest, InfoValuesAreTextOrEmpty) {
    // The info mixes a number and a null with text values to check what infoString does with each.
    profile.writeFile("resources/info.json",
                      R"({"CFBundleIdentifier": "com.example.info", "CFBundleName": "Info Test",)"
                      R"( "CFBundleVersion": 77, "ZEStoreId": null})");
    Bundle bundle(profile.resources());
    EXPECT_EQ(bundle.bundleIdentifier(), "com.example.info");
    EXPECT_EQ(bundle.infoString("CFBundleName"), "Info Test");
    EXPECT_EQ(bundle.infoString("CFBundleVersion"), "") << "not text";
    EXPECT_EQ(bundle.infoString("ZEStoreId"), "");
    EXPECT_EQ(bundle.infoString("CFBundleDisplayName"), "");
}

TEST_F(BundleTest, AnInfoFileThatCannotNameTheProgramsFoldersIsAFault) {
    struct Case {
        std::string contents;
        std::string fault;
    };
    // Each fault message names the file's path and the reason. The reasons are broken JSON, a
    // top-level value that is no object, or an identifier that is missing, empty, or able to leave
    // its folder.
    for (const auto& [contents, fault] : std::vector<Case>{
             {R"({"CFBundleIdentifier": "com.example.a",})", "is not valid JSON"},
             {R"(["com.example.a"])", "is not a JSON object"},
             {R"({"CFBundleName": "A"})", "CFBundleIdentifier"},
             {R"({"CFBundleIdentifier": ""})", "CFBundleIdentifier"},
             {R"({"CFBundleIdentifier": "../a"})", "CFBundleIdentifier"},
             {R"({"CFBundleIdentifier": ".."})", "CFBundleIdentifier"},
         }) {
        profile.writeFile("resources/info.json", contents);
        Bundle bundle(profile.resources());
        ASSERT_TRUE(bundle.infoFault()) << contents;
        EXPECT_NE(bundle.infoFault()->find(profile.resources() + "/info.json"), std::string::npos) << contents;
        EXPECT_NE(bundle.infoFault()->find(fault), std::string::npos) << *bundle.infoFault();
    }
    profile.writeFile("resources/info.json", R"({"CFBundleIdentifier": "com.example.a"})");
    // A plain identifier clears the fault.
    EXPECT_EQ(Bundle(profile.resources()).infoFault(), std::nullopt);
}

TEST_F(BundleTest, ABundleWithoutInfoHasNoValues) {
    Bundle bundle(profile.root() + "/empty");
    EXPECT_EQ(bundle.bundleIdentifier(), "");
    // With no info and no strings, the key itself comes back.
    EXPECT_EQ(bundle.localizedString("Quit"), "Quit");
}

TEST_F(BundleTest, LocalizedStringsComeFromTheUserLanguageThenEnglishThenTheKey) {
    profile.writeFile("resources/strings/en.json", R"({"Quit": "Quit now", "Print": "Print it"})");
    profile.writeFile("resources/strings/de.json", R"({"Quit": "Jetzt beenden"})");
    std::optional<std::string> savedLanguage;
    // LANGUAGE is saved here and restored at the end, because the cases below change it for the
    // whole process.
    if (const char* language = g_getenv("LANGUAGE")) {
        savedLanguage = language;
    }

    struct Case {
        const char* language;
        const char* key;
        const char* expected;
    } cases[] = {
        {"de_DE", "Quit", "Jetzt beenden"},
        {"de_DE", "Print", "Print it"},
        {"de_DE", "Missing", "Missing"},
        {"fr_FR", "Quit", "Quit now"},
        {"en_US", "Quit", "Quit now"},
        {"en_US", "Missing", "Missing"},
    };
    // Lookup goes to the user's language, then English, then the key. With de_DE, Quit is found in
    // de.json, Print only in en.json, and Missing nowhere; fr_FR has no file and falls back to
    // English.
    for (const auto& c : cases) {
        g_setenv("LANGUAGE", c.language, TRUE);
        // A new Bundle is built for each case, so the language is read after it was set.
        Bundle bundle(profile.resources());
        EXPECT_EQ(bundle.localizedString(c.key), c.expected) << c.language << " " << c.key;
    }

    if (savedLanguage) {
        g_setenv("LANGUAGE", savedLanguage->c_str(), TRUE);
    } else {
        g_unsetenv("LANGUAGE");
    }
}

TEST_F(BundleTest, ResourcesAreFoundOnlyAsFiles) {
    auto script = profile.writeFile("resources/scripts/objects.js", "var x = 1;");
    std::filesystem::create_directories(profile.resources() + "/scripts/folder.js");
    const auto& bundle = Bundle::main();
    // The resource is found under its subfolder by name and extension.
    EXPECT_EQ(bundle.pathForResource("objects", "js", "scripts"), script);
    EXPECT_EQ(bundle.readResource("objects", "js", "scripts"), "var x = 1;");
    // A trailing slash on the subfolder still yields a single slash in the path.
    EXPECT_EQ(bundle.pathForResource("index", "html", "sync/webapp/"),
              profile.resources() + "/sync/webapp/index.html");
    EXPECT_EQ(bundle.pathForResource("objects", "js"), std::nullopt) << "wrong folder";
    // A folder whose name looks like a resource is not returned, since only files count.
    EXPECT_EQ(bundle.pathForResource("folder", "js", "scripts"), std::nullopt);
    EXPECT_EQ(bundle.readResource("missing", "js", "scripts"), std::nullopt);
}

TEST_F(BundleTest, UserAgentIsBuiltFromTheBundleInfo) {
    // The agent is built from the bundle identifier and version values in the profile's bundle
    // info.
    EXPECT_EQ(applicationUserAgent(), "zebosx.default.com.example.zeb-test/3.2.1.412");
}

TEST_F(BundleTest, FoldersLieInTheProfileUnderTheBundleIdentifier) {
    // Passing true creates the folder, which the directory check below relies on.
    auto support = AppDirectories::urlForDirectoryInApplicationSupport("File Storage/unprotected", true);
    ASSERT_TRUE(support);
    EXPECT_EQ(*support,
              profile.root() + "/XDG_DATA_HOME/com.example.zeb-test/File Storage/unprotected");
    EXPECT_TRUE(std::filesystem::is_directory(*support));

    auto temporary = AppDirectories::temporary();
    EXPECT_EQ(temporary, profile.root() + "/XDG_CACHE_HOME/com.example.zeb-test/tmp");
    struct stat info {};
    ASSERT_EQ(stat(temporary.c_str(), &info), 0);
    // The temporary folder is readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    EXPECT_EQ(AppDirectories::settingsFile(),
              profile.root() + "/XDG_CONFIG_HOME/com.example.zeb-test/settings.json");
}

TEST(Hashing, HashedKeyIsTheLowerCaseHexMD5OfTheUTF8Bytes) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"hello", "5d41402abc4b2a76b9719d911017c592"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {"\xc3\xa9", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
    };
    for (const auto& [text, digest] : cases) {
        EXPECT_EQ(hashedKey(text), digest) << text;
    }
}

TEST(Hashing, UUIDsAreFreshUpperCaseTexts) {
    // Version 4 form: the third group starts with 4 and the fourth with 8, 9, A or B, all in upper
    // case.
    std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    auto first = newUUID();
    auto second = newUUID();
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    // Two calls in a row must give different texts.
    EXPECT_NE(first, second);
}

} // namespace
} // namespace zeb
