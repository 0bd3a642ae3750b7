/*
 * Tests the building blocks of the self-update. Dotted build numbers are compared field by field.
 * Feed addresses are accepted or normalized. The installation kind is told from file-system facts.
 * An end-to-end run of the ZEB_UPDATE_SIGNER tool produces output that the program's AppcastParser
 * and PackageVerifier must accept under the right key and bundle identifier, and refuse under any
 * other. Each table test streams its input into the failure message, so a failing row can be
 * identified.
 */
#include "updates/AppcastParser.h"
#include "updates/DottedVersion.h"
#include "updates/Ed25519.h"
#include "updates/InstallationKind.h"
#include "updates/PackageVerifier.h"
#include "updates/UpdateFeedAddress.h"

#include "core/files/FileContents.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zeb::test {
namespace {

TEST(DottedVersionTest, ComparesNumberByNumber) {
    struct Case {
        const char* left;
        const char* right;
        int order;
    };
    // Each order is the sign of compare's result. "1.10" against "1.9" compares 10 with 9 as
    // numbers, giving 1. "1.2" equals "1.2.0", so missing trailing fields count as zero. "007"
    // equals "7", so leading zeros are ignored.
    for (const auto& [left, right, order] : std::vector<Case>{{"1.10", "1.9", 1},
                                                              {"2", "10", -1},
                                                              {"1.2", "1.2.0", 0},
                                                              {"1.2.1", "1.2", 1},
                                                              {"007", "7", 0}}) {
        // Both sides are dereferenced, which relies on every string in this table parsing.
        EXPECT_EQ(DottedVersion::parse(left)->compare(*DottedVersion::parse(right)), order) << left << " " << right;
    }
    // Refused inputs are: empty text, an empty field, a letter, a sign, a trailing dot, a leading
    // space and a twenty-digit field.
    for (const char* invalid : {"", "1..2", "1.a", "-1", "1.", " 1", "99999999999999999999"}) {
        EXPECT_FALSE(DottedVersion::parse(invalid)) << invalid;
    }
}

TEST(UpdateFeedAddressTest, OnlyHttpsOrLoopbackHttpIsAllowed) {
    struct Case {
        const char* url;
        bool allowed;
    };
    for (const auto& [url, allowed] : std::vector<Case>{{"https://updates.example.com/feed.xml", true},
                                                        {"HTTPS://updates.example.com/feed.xml", true},
                                                        {"http://localhost:8080/feed.xml", true},
                                                        {"http://127.0.0.1/feed.xml", true},
                                                        {"http://[::1]:99/feed.xml", true},
                                                        {"http://127.0.0.1.example.com/feed.xml", false},
                                                        {"http://updates.example.com/feed.xml", false},
                                                        {"ftp://updates.example.com/feed.xml", false},
                                                        {"file:///etc/passwd", false},
                                                        {"not a url", false}}) {
        EXPECT_EQ(UpdateFeedAddress::isAllowed(url), allowed) << url;
    }
}

// Percent escapes such as %26 and %2F must survive normalization, because decoding them would add
// query separators. Text without a scheme and host, or with a scheme but no host, gives an empty
// result.
TEST(UpdateFeedAddressTest, KeepsEncodedSeparatorsAndRefusesRelativeText) {
    EXPECT_EQ(UpdateFeedAddress::normalized("https://u.example.com/f.xml?a=b%26c&d=%2F"),
              "https://u.example.com/f.xml?a=b%26c&d=%2F");
    EXPECT_FALSE(UpdateFeedAddress::normalized("/feed.xml"));
    EXPECT_FALSE(UpdateFeedAddress::normalized("https://"));
}

// The dpkg list names the program's own path, which marks it as installed by a package.
// CMakeCache.txt beside the second executable marks a build folder.
TEST(InstallationKindTest, TellsHowTheProgramWasInstalled) {
    TestProfile profile;
    auto program = profile.writeFile("usr/bin/zeb-desktop", "");
    auto appImage = profile.writeFile("Zeb.AppImage", "");
    auto dpkgInfo = profile.root() + "/dpkg";
    profile.writeFile("dpkg/zeb-desktop.list", "/.\n/usr\n" + program + "\n");
    auto buildProgram = profile.writeFile("build/zeb-desktop", "");
    profile.writeFile("build/CMakeCache.txt", "");
    struct Case {
        InstallationKind::Facts facts;
        Installation expected;
    };
    // In each facts entry the executable comes first, then an optional AppImage path, a flag and
    // the dpkg folder. An AppImage path wins over the dpkg list, and a set flag wins over both to
    // give flatpak. With a missing AppImage file and no dpkg folder the result is other.
    for (const auto& [facts, expected] :
         std::vector<Case>{{{program, std::nullopt, false, dpkgInfo}, Installation::debianPackage},
                           {{program, appImage, false, dpkgInfo}, Installation::appImage},
                           {{program, appImage, true, dpkgInfo}, Installation::flatpak},
                           {{program, profile.root() + "/gone.AppImage", false, "/nowhere"}, Installation::other},
                           {{buildProgram, std::nullopt, false, dpkgInfo}, Installation::buildTree}}) {
        EXPECT_EQ(InstallationKind::detect(facts), expected) << facts.executable;
    }
}

} // namespace
} // namespace zeb::test

namespace zeb::test {
namespace {

// Runs the command through the shell and collects its standard output in 4096-byte reads until
// fread returns 0. If popen fails the result is empty. The exit status is discarded, so a failing
// tool shows up only as empty or partial output in the assertions that follow.
std::string runTool(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    // The condition assigns count before the body uses it, and stops the loop on end of stream or
    // a read error.
    for (std::size_t count; pipe && (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, count);
    }
    if (pipe) pclose(pipe);
    return output;
}

// What a release manager does: a key pair, then the feed entry of a package, which the
// program's own parser and verifier accept under that key and no other.
TEST(UpdateSignerToolTest, KeygenAndSignMakeAnEntryTheProgramVerifies) {
    TestProfile profile;
    auto package = profile.writeFile("zeb-desktop_1.1_amd64.deb", std::string(70'000, 'x'));
    // A compile-time definition gives the signer tool's path.
    std::string tool = ZEB_UPDATE_SIGNER;
    runTool(tool + " keygen " + profile.root() + "/release.key " + profile.root() + "/public.key");
    auto publicKey = FileContents::read(profile.root() + "/public.key").value_or("");
    // Only the first line of the public key file is kept, which drops its trailing newline.
    publicKey = publicKey.substr(0, publicKey.find('\n'));
    auto item = runTool(tool + " sign --key " + profile.root() + "/release.key --url https://u.example.com/p.deb " +
                        "--build 2.1 --version 1.1 " + package);
    // The sign command prints a single item element, so it is wrapped in a minimal rss and channel
    // to be parsed as a feed.
    auto items = AppcastParser::parse("<rss><channel>" + item + "</channel></rss>");
    ASSERT_TRUE(items && items->size() == 1) << item;
    const auto& release = items->front();
    EXPECT_EQ(release.build, "2.1");
    EXPECT_EQ(release.enclosures[0].type, "application/vnd.debian.binary-package");
    // nullopt means the package verified. The two checks that follow show that a freshly generated
    // unrelated key fails, and that the same key with another bundle identifier fails too.
    EXPECT_EQ(PackageVerifier("app.zeb.Desktop", publicKey).verify(package, release, release.enclosures[0]),
              std::nullopt);
    EXPECT_NE(PackageVerifier("app.zeb.Desktop", Ed25519::generate()->publicKey)
                  .verify(package, release, release.enclosures[0]),
              std::nullopt);
    EXPECT_NE(PackageVerifier("org.example.Other", publicKey).verify(package, release, release.enclosures[0]),
              std::nullopt);
}

} // namespace
} // namespace zeb::test
