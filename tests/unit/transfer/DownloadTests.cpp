/*
 * Exercises FileTransfer's download paths against a local HTTPS test server, checking what lands
 * at the destination, which GeneralError the completion reports and which progress fractions
 * arrive. The DownloadTest fixture wraps downloadFile so each call fills a shared Outcome from its
 * progress and completion callbacks, and each test polls that Outcome with waitFor before
 * asserting. Cases cover GET versus POST, HTTP and connection failures, a byte limit,
 * cancellation, zip unpacking, a destination that cannot be replaced and a disk that fills up.
 * Failing cases check that the destination keeps what it held before the call.
 */
#include "TransferTest.h"
#include "ZipFixtures.h"

#include "core/AppDirectories.h"
#include "core/files/FileContents.h"
#include "transfer/FileTransfer.h"

#include <filesystem>

#include <glib.h>
#include <sys/mount.h>

namespace zeb::test {
namespace {

namespace fs = std::filesystem;

class DownloadTest : public TransferTest {
protected:
    // Filled in by the callbacks of one transfer. It is held by shared_ptr, and the lambdas
    // capture that pointer by value, so the callbacks can still write to it after download() has
    // returned. error is stored before done turns true, so a test that sees done can read error.
    struct Outcome {
        bool done = false;
        std::optional<GeneralError> error;
        // Every fraction passed to the progress callback, in the order it arrived.
        std::vector<double> progress;
    };

    // Absolute path under the test profile's root; name may hold subfolders, e.g.
    // "new/folders/GET.bin".
    std::string path(const std::string& name) const { return profile.root() + "/" + name; }

    // Starts a download through the shared FileTransfer and returns at once, so the caller must
    // wait on outcome->done. The optional arguments pass through unchanged. When request is
    // non-null it receives the running TransferRequest so a test can cancel it.
    std::shared_ptr<Outcome> download(const std::string& url, const std::string& destination,
                                      const std::optional<FileTransfer::Headers>& headers = std::nullopt,
                                      const std::optional<std::string>& body = std::nullopt,
                                      std::shared_ptr<TransferRequest>* request = nullptr,
                                      std::optional<std::uint64_t> maximumBytes = std::nullopt) {
        auto outcome = std::make_shared<Outcome>();
        auto running = FileTransfer::shared().downloadFile(
            url, destination, headers, body, [outcome](double fraction) { outcome->progress.push_back(fraction); },
            [outcome](std::optional<GeneralError> error) {
                outcome->error = error;
                outcome->done = true;
            },
            maximumBytes);
        if (request) {
            *request = running;
        }
        return outcome;
    }
};

// A missing body must send GET and a present body must send POST with that exact body. Both must
// carry the given header and a fixed User-Agent, write the whole payload, and report progress that
// never decreases and ends at exactly 1.0.
TEST_F(DownloadTest, SendsGetOrPostByBodyAndStreamsIntoTheDestination) {
    const std::string payload(3'000'000, 'd');
    server.route("/file", [&](const auto&) {
        HttpsTestServer::Reply reply;
        reply.body = payload;
        return reply;
    });
    struct Case {
        std::optional<std::string> body;
        std::string method;
    };
    for (const auto& [body, method] : std::vector<Case>{{std::nullopt, "GET"}, {"a=1&b=2", "POST"}}) {
        auto destination = path("new/folders/" + method + ".bin");
        // An older POST.bin is written before every pass, so the POST case shows that a download
        // replaces existing content rather than only creating a new file.
        FileContents::writeAtomically(path("new/folders/POST.bin"), "an older file");
        auto outcome = download(server.url("/file"), destination, FileTransfer::Headers{{"X-Token", "t1"}}, body);
        ASSERT_TRUE(waitFor([&] { return outcome->done; })) << method;
        EXPECT_EQ(outcome->error, std::nullopt) << method;
        EXPECT_EQ(FileContents::read(destination), payload) << method;
        // The server keeps every request it got; back() is the one this download just made.
        auto received = server.requests().back();
        EXPECT_EQ(received.method, method);
        EXPECT_EQ(received.body, body.value_or(""));
        EXPECT_EQ(received.header("X-Token"), "t1");
        EXPECT_EQ(received.header("User-Agent"), "zebosx.default.com.example.zeb-test/3.2.1.412");
        ASSERT_FALSE(outcome->progress.empty()) << method;
        EXPECT_TRUE(std::is_sorted(outcome->progress.begin(), outcome->progress.end()));
        EXPECT_DOUBLE_EQ(outcome->progress.back(), 1.0);
    }
}

// Each failure must report its GeneralError, log a "Download error: " line and leave the seeded
// destination content in place.
TEST_F(DownloadTest, FailuresMapToTheirCodesAndLeaveTheDestinationAsItWas) {
    server.route("/missing", [](const auto&) {
        HttpsTestServer::Reply reply;
        reply.status = 404;
        reply.body = "not here";
        return reply;
    });
    server.route("/html", [](const auto&) {
        HttpsTestServer::Reply reply;
        reply.contentType = "text/html";
        reply.body = "<html></html>";
        return reply;
    });
    std::string closedURL;
    {
        // The scope ends before any case runs, so the server's destructor has run and a download
        // to closedURL gets no HTTP reply at all.
        HttpsTestServer closed;
        closedURL = closed.url("/gone"); // nobody listens there afterwards
    }

    struct Case {
        std::string label;
        std::string url;
        FileTransfer::Headers headers;
        GeneralError error;
    };
    // A 404 and a text/html reply to a request accepting only JSON both map to httpStatusError;
    // the refused connection maps to httpConnectionFailure.
    for (const auto& [label, url, headers, error] : std::vector<Case>{
             {"status 404", server.url("/missing"), {}, GeneralError::httpStatusError},
             {"unaccepted type", server.url("/html"), {{"Accept", "application/json"}}, GeneralError::httpStatusError},
             {"no connection", closedURL, {}, GeneralError::httpConnectionFailure},
         }) {
        LogLines log;
        auto destination = path("kept.bin");
        // Seeds the destination with "kept" so the last check can show the failed download left it
        // untouched.
        FileContents::writeAtomically(destination, "kept");
        auto outcome = download(url, destination, headers);
        ASSERT_TRUE(waitFor([&] { return outcome->done; })) << label;
        EXPECT_EQ(outcome->error, error) << label;
        EXPECT_TRUE(logged(log, "Download error: ")) << label;
        EXPECT_EQ(FileContents::read(destination), "kept") << label;
    }
}

// The limit must hold when Content-Length states the size up front, and also when a chunked reply
// states no length and the overflow only shows while streaming.
TEST_F(DownloadTest, ABodyLongerThanTheLimitFailsWhetherOrNotItsLengthIsStated) {
    const std::string payload(1'000'000, 'l');
    server.route("/stated", [&](const auto&) {
        HttpsTestServer::Reply reply;
        reply.body = payload;
        return reply;
    });
    server.route("/chunked", [&](const auto&) {
        HttpsTestServer::Reply reply;
        reply.body = payload;
        reply.headers = {{"Transfer-Encoding", "chunked"}};
        return reply;
    });
    struct Case {
        std::string route;
        std::uint64_t limit;
        std::optional<GeneralError> error;
    };
    // One byte under the 1,000,000-byte payload fails on both routes, while a limit of exactly
    // 1,000,000 succeeds, so a body equal to the limit is allowed.
    for (const auto& [route, limit, error] : std::vector<Case>{
             {"/stated", payload.size() - 1, GeneralError::httpStatusError},
             {"/chunked", payload.size() - 1, GeneralError::httpStatusError},
             {"/chunked", payload.size(), std::nullopt},
         }) {
        auto label = route + " limited to " + std::to_string(limit);
        auto destination = path("limited.bin");
        FileContents::writeAtomically(destination, "kept");
        auto outcome = download(server.url(route), destination, std::nullopt, std::nullopt, nullptr, limit);
        ASSERT_TRUE(waitFor([&] { return outcome->done; })) << label;
        EXPECT_EQ(outcome->error, error) << label;
        // A refused body leaves "kept" in place; an accepted one replaces it with the whole
        // payload.
        EXPECT_EQ(FileContents::read(destination), error ? "kept" : payload) << label;
    }
    // Nothing of the refused bodies stays in the temporary folder.
    EXPECT_TRUE(fs::is_empty(AppDirectories::temporary()) ||
                std::none_of(fs::directory_iterator(AppDirectories::temporary()), fs::directory_iterator(),
                             [](const auto& entry) {
                                 // rfind from position 0 can only match at the start, so this is a
                                 // prefix test for "download-"; other files may sit in the
                                 // temporary folder, but no partial download may.
                                 return entry.path().filename().string().rfind("download-", 0) == 0;
                             }));
}

// The stalled route never answers, so the transfer can only end through the cancel.
TEST_F(DownloadTest, CancellingTheRequestCompletesWithCancelled) {
    server.route("/slow", [](const auto&) {
        HttpsTestServer::Reply reply;
        reply.stall = true;
        return reply;
    });
    std::shared_ptr<TransferRequest> request;
    auto outcome = download(server.url("/slow"), path("never.bin"), std::nullopt, std::nullopt, &request);
    // Cancels only once the server holds the request, so the cancel reaches a transfer already in
    // flight.
    ASSERT_TRUE(waitFor([&] { return !server.requests().empty(); }));
    request->cancel();
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    EXPECT_EQ(outcome->error, GeneralError::httpCancelled);
    // A cancelled download must not create its destination.
    EXPECT_FALSE(fs::exists(path("never.bin")));
}

// The archive has four entries, counting the folder entry c/. Each entry reports a step worth half
// its share, so the steps are 1/4 × 0.5 = 0.125, then 0.25, 0.375 and finally 0.5.
TEST_F(DownloadTest, ZipURLsEndAsAFolderOfEntriesWithHalvedUnpackProgress) {
    auto archive = makeZip(path("served.zip"), {{"a.txt", "A"}, {"b.txt", "B"}, {"c/", ""}, {"c/d.txt", "D"}});
    server.route("/bundle.zip", [&](const auto&) {
        HttpsTestServer::Reply reply;
        reply.contentType = "application/zip";
        reply.filePath = archive;
        return reply;
    });
    server.route("/plain.txt", [](const auto&) {
        HttpsTestServer::Reply reply;
        reply.body = "plain";
        return reply;
    });
    // Starts one downloadAndUnpack, waits for it here and returns the filled Outcome.
    auto unpack = [&](const std::string& url, const std::string& destination) {
        auto outcome = std::make_shared<Outcome>();
        FileTransfer::shared().downloadAndUnpack(
            url, destination, std::nullopt, [outcome](double fraction) { outcome->progress.push_back(fraction); },
            [outcome](std::optional<GeneralError> error) {
                outcome->error = error;
                outcome->done = true;
            });
        EXPECT_TRUE(waitFor([&] { return outcome->done; }));
        return outcome;
    };

    auto zipped = unpack(server.url("/bundle.zip"), path("unpacked"));
    EXPECT_EQ(zipped->error, std::nullopt);
    EXPECT_EQ(zipped->progress, (std::vector<double>{0.125, 0.25, 0.375, 0.5}));
    EXPECT_EQ(FileContents::read(path("unpacked/a.txt")), "A");
    EXPECT_EQ(FileContents::read(path("unpacked/c/d.txt")), "D");

    // A reply that is not a zip ends as a plain file at the destination and reports no progress at
    // all.
    auto plain = unpack(server.url("/plain.txt"), path("plain"));
    EXPECT_EQ(plain->error, std::nullopt);
    EXPECT_TRUE(plain->progress.empty());
    EXPECT_EQ(FileContents::read(path("plain")), "plain");
}

// A body that is not a zip archive, served at a .zip URL, must fail with io. It must leave no
// folder at the destination and nothing in the temporary folder.
TEST_F(DownloadTest, AZipThatCannotBeUnpackedFailsWithIo) {
    server.route("/broken.zip", [](const auto&) {
        HttpsTestServer::Reply reply;
        reply.body = "not a zip archive";
        return reply;
    });
    bool done = false;
    std::optional<GeneralError> result;
    // Passes nullptr as the progress callback, so the call must work without one.
    FileTransfer::shared().downloadAndUnpack(server.url("/broken.zip"), path("broken"), std::nullopt, nullptr,
                                             [&](std::optional<GeneralError> error) {
                                                 result = error;
                                                 done = true;
                                             });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(result, GeneralError::io);
    EXPECT_FALSE(fs::exists(path("broken")));
    EXPECT_TRUE(fs::is_empty(AppDirectories::temporary())) << "the archive and its unpacking are gone";
}

TEST_F(DownloadTest, ADownloadThatCannotBeMovedIntoPlaceLeavesTheDestinationAlone) {
    server.route("/file", [](const auto&) {
        HttpsTestServer::Reply reply;
        reply.body = "downloaded";
        return reply;
    });
    // A folder is in the way: the move fails, and the folder keeps what it holds.
    auto destination = path("in-the-way");
    // writeFile creates in-the-way as a folder holding mine.txt, so the destination names a
    // directory that is not empty.
    profile.writeFile("in-the-way/mine.txt", "mine");
    auto outcome = download(server.url("/file"), destination);
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    EXPECT_EQ(outcome->error, GeneralError::io);
    EXPECT_EQ(FileContents::read(destination + "/mine.txt"), "mine");
}

// A 1m tmpfs is mounted and XDG_CACHE_HOME is pointed at it. The test expects the temporary folder
// to follow that variable, so a 3,000,000-byte body cannot fit there.
TEST_F(DownloadTest, AFullDiskIsReportedAsIoAndLeavesNothingBehind) {
    auto disk = path("full-disk");
    fs::create_directories(disk);
    // Mounting needs privileges; without them the test is skipped instead of failed.
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "mounting a small disk needs privileges";
    }
    server.route("/large", [](const auto&) {
        HttpsTestServer::Reply reply;
        reply.body = std::string(3'000'000, 'l');
        return reply;
    });
    // Saved so it can be put back before any assertion runs.
    const std::string cache = g_getenv("XDG_CACHE_HOME");
    g_setenv("XDG_CACHE_HOME", disk.c_str(), TRUE);
    auto outcome = download(server.url("/large"), path("large.bin"));
    // The results go into locals, and the environment and mount are restored before asserting. A
    // failing ASSERT returns at once and would otherwise leave them changed for later tests.
    bool done = waitFor([&] { return outcome->done; });
    auto temporary = AppDirectories::temporary();
    bool leftovers = !fs::is_empty(temporary);
    g_setenv("XDG_CACHE_HOME", cache.c_str(), TRUE);
    // MNT_DETACH unmounts lazily, so it succeeds even if a file on the mount is still open.
    umount2(disk.c_str(), MNT_DETACH);
    ASSERT_TRUE(done);
    EXPECT_EQ(outcome->error, GeneralError::io);
    EXPECT_FALSE(leftovers);
    EXPECT_FALSE(fs::exists(path("large.bin")));
}

} // namespace
} // namespace zeb::test
