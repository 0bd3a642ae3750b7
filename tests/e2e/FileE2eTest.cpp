/*
 * Packs a small zip archive, serves it from a local HTTPS test server, writes its address into the
 * file fixture page and runs the program once. The page makes all its file calls and sends their
 * answers in a single "file" report. The answers are checked together with the files left in the
 * temporary profile. The archive, the route and the placeholder must all be ready before start().
 */
#include "E2eSession.h"
#include "PageAnswers.h"

#include "HttpsTestServer.h"
#include "core/files/FileContents.h"
#include "transfer/ZipWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zeb::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

TEST(FileE2e, WritesChecksListsAndDownloadsThroughThePage) {
    test::HttpsTestServer::trustTestAuthority(); // inherited by the program
    test::HttpsTestServer server;
    E2eSession session("file.html");
    auto archive = session.root() + "/pack.zip";
    ZipWriter writer(archive);
    // The two entries use different compression methods, so unpacking is checked for both a
    // deflated and a stored entry.
    ASSERT_TRUE(writer.addData("a.txt", "A", ZipWriter::Compression::deflated).isOk());
    ASSERT_TRUE(writer.addData("docs/b.txt", "packed text", ZipWriter::Compression::stored).isOk());
    ASSERT_TRUE(writer.close().isOk());
    // The handler ignores the request and answers with the archive file from disk, typed as a zip.
    server.route("/pack.zip", [&](const auto&) {
        test::HttpsTestServer::Reply reply;
        reply.contentType = "application/zip";
        reply.filePath = archive;
        return reply;
    });
    session.replaceInPage("__PACK_URL__", server.url("/pack.zip"));

    session.start();
    // One report covers every call, so this timeout has to cover the download and the unpacking as
    // well.
    auto report = session.waitForReport("file", 90s);
    ASSERT_TRUE(report) << session.output();
    const json& results = *report;

    // Each layer in its own folder.
    fs::path storage = session.root() + "/data/app.zeb.Desktop/File Storage";
    EXPECT_EQ(payloads(results["writeUnprotected"], "success"), json::array({true}));
    EXPECT_EQ(payloads(results["writeProtected"], "success"), json::array({true}));
    EXPECT_EQ(FileContents::read((storage / "unprotectedFileStorage/e2e/u.txt").string()).value_or(""), "unprotected text");
    EXPECT_EQ(FileContents::read((storage / ".protectedFileStorage/e2e/p.txt").string()).value_or(""), "protected text");
    EXPECT_FALSE(fs::exists(storage / "unprotectedFileStorage/e2e/p.txt"));

    // The storage error, then the failed call.
    EXPECT_EQ(payloads(results["isFileMissing"], "failure"), json::array({100, 12}));

    // Both folder layers merged, sorted, without duplicates.
    auto merged = payloads(results["listMerged"], "success");
    ASSERT_EQ(merged.size(), 1u);
    // The listing also holds index.html and zz.txt, which this test does not write itself.
    EXPECT_EQ(merged[0], json::array({"index.html", "p.txt", "u.txt", "zz.txt"})) << merged.dump();
    // The storage root itself is no path a call may name.
    EXPECT_EQ(payloads(results["listRoot"], "failure"), json::array({11, 12}));

    // Acknowledged at once, unpacking reported in the first half, acknowledged again when stored.
    auto download = results["download"];
    EXPECT_EQ(payloads(download, "success"), json::array({true, true})) << download.dump();
    EXPECT_EQ(payloads(download, "extra"), json::array({0.25, 0.5})) << download.dump();
    EXPECT_EQ(payloads(results["listPack"], "success"), json::array({json::array({"a.txt"})}));
    EXPECT_EQ(payloads(results["readPacked"], "success"), json::array({"packed text"}));
    // Unpacking keeps the archive's folders, so docs/b.txt lands under packs/p in the unprotected
    // layer, although the page's listing of the pack names only a.txt.
    EXPECT_EQ(FileContents::read((storage / "unprotectedFileStorage/packs/p/docs/b.txt").string()).value_or(""), "packed text");
}

} // namespace
} // namespace zeb::e2e
