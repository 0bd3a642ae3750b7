/*
 * Provides the shared fixture for the self-update tests. It writes a bundle info file that
 * declares build 5 with a feed URL on a loopback HTTPS server, generates a release key pair, and
 * routes /feed.xml to the current feed string. publish signs a package and registers its route,
 * and setFeed turns signed items into that feed string. makeManager wires a SoftwareUpdateManager
 * to the fake dialogs and installer, the work folder and the fixture's clock, and check runs one
 * check until the manager is idle. Both routes read feed and served on every request, so tests may
 * change either after publishing.
 */
#pragma once

#include "HttpsTestServer.h"

#include "UpdateSigner.h"
#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"
#include "core/files/FileContents.h"
#include "core/queues/MainQueue.h"
#include "support/TestProfile.h"
#include "updates/Ed25519.h"
#include "updates/SoftwareUpdateManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

namespace zeb::test {

// Records what the self-update shows and answers offers with a preset choice.
struct FakeDialogs : SoftwareUpdateDialogs {
    // The default answer lets offers go on to download and hand-off.
    Choice answer = Choice::install;
    std::vector<std::string> offeredBuilds;
    std::vector<std::string> messages;
    std::vector<double> progress;
    int restartOffers = 0;
    std::function<void()> restart;

    // The recorded choice is answered at once, inside the offer call.
    void offer(const AppcastItem& item, const std::string&, std::function<void(Choice)> chosen) override {
        offeredBuilds.push_back(item.build);
        chosen(answer);
    }
    void showProgress(double fraction) override { progress.push_back(fraction); }
    void hideProgress() override {}
    void tell(const std::string& message) override { messages.push_back(message); }
    // The restart action is stored, so a test can trigger it later through restart().
    void offerRestart(std::function<void()> restartNow) override {
        ++restartOffers;
        restart = std::move(restartNow);
    }
};

// Records hand-offs with the bytes handed over.
struct FakeInstaller : ApplicationInstaller {
    std::vector<std::string> packages;
    std::vector<std::string> restarts;
    void installPackage(const std::string& path) override {
        // The package is read at hand-off time, so the bytes on disk at that moment are recorded,
        // or "<unreadable>" if reading fails.
        packages.push_back(FileContents::read(path).value_or("<unreadable>"));
    }
    void restart(const std::string& executable) override { restarts.push_back(executable); }
};

// A fresh profile, an installed build 5 (version 1.5), a release key pair and a loopback
// HTTPS server that serves the feed at /feed.xml and packages under /packages/.
class SoftwareUpdateTest : public testing::Test {
protected:
    static constexpr const char* bundleId = "app.zeb.Desktop";

    // The test authority is trusted before any request goes to the server.
    SoftwareUpdateTest() : key(*Ed25519::generate()) {
        HttpsTestServer::trustTestAuthority();
        bundleFolder = profile.writeFile("bundle/info.json",
                                         R"({"CFBundleIdentifier":"app.zeb.Desktop","CFBundleVersion":"5",)"
                                         R"("CFBundleShortVersionString":"1.5","ZEUpdateFeedURL":")" +
                                             server.url("/feed.xml") + "\"}");
        // writeFile returns the path of info.json, and Bundle is given the folder that holds it.
        bundle = std::make_unique<Bundle>(std::filesystem::path(bundleFolder).parent_path().string());
        workFolder = profile.root() + "/work";
        std::filesystem::create_directories(workFolder);
        // The route captures this and reads feed on each request, so setFeed can be called after
        // routing.
        server.route("/feed.xml", [this](const auto&) { return xmlReply(feed); });
    }

    static HttpsTestServer::Reply xmlReply(const std::string& body) {
        HttpsTestServer::Reply reply;
        reply.contentType = "application/rss+xml";
        reply.body = body;
        return reply;
    }

    // Publishes a signed package at /packages/<name> and answers its feed entry.
    AppcastItem publish(const std::string& build, const std::string& contents, const std::string& name,
                        const std::string& signingKey = "") {
        // The copy under release/ is what gets signed and the served copy is what gets downloaded,
        // which lets tests make the two differ.
        auto path = profile.writeFile("release/" + name, contents);
        served["/packages/" + name] = contents;
        server.route("/packages/" + name, [this](const HttpsTestServer::Request& request) {
            HttpsTestServer::Reply reply;
            reply.contentType = "application/octet-stream";
            // The lookup is by request path with operator[], so an unknown path inserts an empty
            // entry and serves an empty body.
            reply.body = served[request.path];
            return reply;
        });
        // The version is derived from the build: build "6" gives "1.6". An empty signingKey
        // selects the fixture's own private key.
        UpdateSigner::Release release{path, server.url("/packages/" + name), build, "1." + build, "", bundleId};
        return *UpdateSigner::sign(release, signingKey.empty() ? key.privateKey : signingKey);
    }
    // extra is appended raw after the items, so hand-made XML can be added to the feed.
    void setFeed(const std::vector<AppcastItem>& items, const std::string& extra = "") {
        std::string xml;
        for (const auto& item : items) xml += UpdateSigner::itemXML(item);
        feed = UpdateSigner::feedXML(xml + extra);
    }

    // Each call replaces the fixture's manager. The clock lambda reads now through this, so
    // advancing now affects later checks.
    std::shared_ptr<SoftwareUpdateManager> makeManager(Installation installation = Installation::debianPackage,
                                                       std::optional<std::string> appImage = std::nullopt) {
        manager = std::make_shared<SoftwareUpdateManager>(SoftwareUpdateManager::Dependencies{
            DeviceStorageManager::shared(), *bundle, dialogs, installer, installation, appImage, key.publicKey,
            workFolder, [this] { return now; }});
        return manager;
    }
    // Runs a check and waits until the manager is idle again.
    void check(bool userInitiated) {
        manager->checkForUpdates(userInitiated);
        MainQueue::runUntil([this] { return !manager->isBusy(); }, 20);
    }
    // Only /feed.xml requests are counted, so requests to an override route or to packages are
    // left out.
    std::size_t feedRequests() const {
        std::size_t count = 0;
        for (const auto& request : server.requests()) count += request.path == "/feed.xml";
        return count;
    }
    std::vector<std::string> leftInWorkFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(workFolder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TestProfile profile;
    HttpsTestServer server;
    Ed25519::KeyPair key;
    std::string bundleFolder;
    std::unique_ptr<Bundle> bundle;
    std::string workFolder;
    std::string feed;
    // Maps each package path to the bytes its route serves.
    std::map<std::string, std::string> served;
    // The clock starts at this fixed value, and tests advance it by multiples of
    // automaticCheckInterval.
    std::int64_t now = 1'800'000'000;
    FakeDialogs dialogs;
    FakeInstaller installer;
    std::shared_ptr<SoftwareUpdateManager> manager;
};

} // namespace zeb::test
