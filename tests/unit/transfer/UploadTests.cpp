/*
 * Tests FileTransfer's multipart and raw uploads against the loopback server. start calls either
 * upload method through a member pointer on the shared FileTransfer and gathers every progress
 * pair and the completion into an Outcome. finish then waits on the main queue until that
 * completion arrives. The tests read the recorded request to check field order, streamed bodies,
 * headers, error codes and cancellation by URL.
 */
#include "TransferTest.h"

#include "core/AppDirectories.h"
#include "core/files/FileContents.h"
#include "transfer/FileTransfer.h"
#include "transfer/MultipartBody.h"

#include <filesystem>

namespace zeb::test {
namespace {

namespace fs = std::filesystem;

class UploadTest : public TransferTest {
protected:
    // The Outcome is shared so the callbacks can still write to it if they fire after the helper
    // that created it has returned.
    struct Outcome {
        bool done = false;
        std::optional<GeneralError> error;
        // Each entry is a (sent, total) pair, in the order the progress callback reported it.
        std::vector<std::pair<double, double>> progress;
    };
    using Upload = void (FileTransfer::*)(const std::string&, const std::string&, const FileTransfer::Parameters&,
                                          FileTransfer::ByteProgress, FileTransfer::Completion);

    UploadTest() {
        server.route("/upload", [](const auto&) { return HttpsTestServer::Reply{}; });
    }

    // start does not wait, so a test can let uploads stall and act on them while they run.
    std::shared_ptr<Outcome> start(Upload upload, const std::string& file, const std::string& url,
                                   const FileTransfer::Parameters& parameters) {
        auto outcome = std::make_shared<Outcome>();
        (FileTransfer::shared().*upload)(
            file, url, parameters, [outcome](double sent, double total) { outcome->progress.emplace_back(sent, total); },
            [outcome](std::optional<GeneralError> error) {
                outcome->error = error;
                outcome->done = true;
            });
        return outcome;
    }
    std::shared_ptr<Outcome> finish(Upload upload, const std::string& file, const std::string& url,
                                    const FileTransfer::Parameters& parameters) {
        auto outcome = start(upload, file, url, parameters);
        EXPECT_TRUE(waitFor([&] { return outcome->done; }));
        return outcome;
    }
};

TEST_F(UploadTest, MultipartSendsTheFieldsInOrderThenTheFile) {
    auto file = profile.writeFile("photo.jpg", "jpeg bytes");
    // The fields are given out of name order to show they are sent in the order given rather than
    // sorted. checksum is sent as an ordinary field.
    auto outcome = finish(&FileTransfer::uploadMultipart, file, server.url("/upload"),
                          {{"b", "2"}, {"a", "1"}, {"checksum", "NOCHECK"}});
    EXPECT_EQ(outcome->error, std::nullopt);
    auto request = server.requests().back();
    EXPECT_EQ(request.method, "POST");
    ASSERT_TRUE(request.header("Content-Type"));
    EXPECT_TRUE(request.header("Content-Type")->starts_with("multipart/form-data; boundary="));
    const auto& body = request.body;
    auto fieldB = body.find("name=\"b\"\r\n\r\n2\r\n");
    auto fieldA = body.find("name=\"a\"\r\n\r\n1\r\n");
    auto checksum = body.find("name=\"checksum\"\r\n\r\nNOCHECK\r\n");
    // The file part comes last, named "file", with a content type taken from the .jpg extension,
    // and is followed by the closing boundary.
    auto filePart = body.find("name=\"file\"; filename=\"photo.jpg\"\r\nContent-Type: image/jpeg\r\n\r\njpeg bytes\r\n--");
    ASSERT_NE(filePart, std::string::npos) << body;
    EXPECT_LT(fieldB, fieldA);
    EXPECT_LT(fieldA, checksum);
    EXPECT_LT(checksum, filePart);
    ASSERT_FALSE(outcome->progress.empty());
    // The final progress report counts the whole body the server received, both as sent and as
    // total.
    EXPECT_EQ(outcome->progress.back().first, static_cast<double>(body.size()));
    EXPECT_EQ(outcome->progress.back().second, static_cast<double>(body.size()));
}

TEST_F(UploadTest, LargeMultipartBodiesStreamFromTheFileWithoutACopy) {
    // The file is 1000 bytes past memoryThreshold, and the markers at both ends show that the
    // streamed body was neither cut nor shifted.
    std::string contents(FileTransfer::memoryThreshold + 1000, 'x');
    contents.replace(0, 5, "start");
    contents.replace(contents.size() - 3, 3, "end");
    auto file = profile.writeFile("big.bin", contents);
    std::string error;
    // This body is built directly only to check that it stays on disk, and it is released before
    // the real upload.
    auto body = MultipartBody::make(file, {}, FileTransfer::memoryThreshold, &error);
    ASSERT_TRUE(body) << error;
    EXPECT_FALSE(body->isInMemory());
    body.reset();

    auto outcome = finish(&FileTransfer::uploadMultipart, file, server.url("/upload"), {{"a", "1"}});
    EXPECT_EQ(outcome->error, std::nullopt);
    auto received = server.requests().back().body;
    EXPECT_NE(received.find("filename=\"big.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n" + contents + "\r\n--"),
              std::string::npos);
    // The announced total matches what the server got, so the framing sizes add up exactly.
    EXPECT_EQ(received.size(), outcome->progress.back().second);
    // The temporary folder may not exist at all, but if it does it must hold no copy of the file.
    EXPECT_TRUE(!fs::exists(AppDirectories::temporary()) || fs::is_empty(AppDirectories::temporary()));
}

TEST_F(UploadTest, RawUploadPutsTheBytesWithChecksumAndSizeHeadersOnly) {
    auto file = profile.writeFile("raw.bin", "raw bytes!");
    // checksum and uploadSize become headers, while other must appear in no header.
    auto outcome = finish(&FileTransfer::uploadRaw, file, server.url("/upload"),
                          {{"checksum", "c2VjcmV0"}, {"uploadSize", "10"}, {"other", "unsent"}});
    EXPECT_EQ(outcome->error, std::nullopt);
    auto request = server.requests().back();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.body, "raw bytes!");
    // The checksum is sent unchanged as Content-MD5.
    EXPECT_EQ(request.header("Content-MD5"), "c2VjcmV0");
    EXPECT_EQ(request.header("Content-Length"), "10");
    for (const auto& [name, value] : request.headers) {
        EXPECT_EQ(value.find("unsent"), std::string::npos) << name;
    }
    ASSERT_FALSE(outcome->progress.empty());
    // "raw bytes!" is 10 bytes, so the last report is 10 of 10.
    EXPECT_EQ(outcome->progress.back(), std::make_pair(10.0, 10.0));
}

TEST_F(UploadTest, FailuresMapToTheirCodes) {
    server.route("/refused", [](const auto&) {
        HttpsTestServer::Reply reply;
        reply.status = 500;
        return reply;
    });
    auto file = profile.writeFile("a.txt", "a");
    struct Case {
        std::string label;
        Upload upload;
        std::string file;
        std::string url;
        GeneralError error;
    };
    // A missing file fails a raw upload with io but a multipart upload with httpConnectionFailure.
    // A 500 from the server gives httpStatusError for both kinds.
    for (const auto& [label, upload, path, url, error] : std::vector<Case>{
             {"raw, unreadable file", &FileTransfer::uploadRaw, profile.root() + "/none", server.url("/upload"),
              GeneralError::io},
             {"raw, server error", &FileTransfer::uploadRaw, file, server.url("/refused"), GeneralError::httpStatusError},
             {"multipart, server error", &FileTransfer::uploadMultipart, file, server.url("/refused"),
              GeneralError::httpStatusError},
             {"multipart, unreadable file", &FileTransfer::uploadMultipart, profile.root() + "/none",
              server.url("/upload"), GeneralError::httpConnectionFailure},
         }) {
        EXPECT_EQ(finish(upload, path, url, {})->error, error) << label;
    }
}

TEST_F(UploadTest, CancellingByURLCancelsUploadsOnlyAndAnswersOncePerUpload) {
    server.route("/slow", [](const auto&) {
        HttpsTestServer::Reply reply;
        reply.stall = true;
        return reply;
    });
    auto file = profile.writeFile("a.txt", "a");
    auto url = server.url("/slow");
    auto upload = start(&FileTransfer::uploadMultipart, file, url, {});
    bool downloadDone = false;
    std::optional<GeneralError> downloadError;
    auto download = FileTransfer::shared().downloadFile(url, profile.root() + "/d", std::nullopt, std::nullopt, nullptr,
                                                        [&](std::optional<GeneralError> error) {
                                                            downloadError = error;
                                                            downloadDone = true;
                                                        });
    // Both requests must reach the server and stall before cancelling, so that the cancel hits
    // running transfers.
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 2; }));

    int cancelled = 0;
    // Only the exact URL matches. The call with "?other" finds no upload, so across both calls
    // exactly one answer is expected, and it carries no error.
    FileTransfer::shared().cancelTransfers(url + "?other", [&](auto) { ++cancelled; });
    FileTransfer::shared().cancelTransfers(url, [&](auto error) {
        EXPECT_EQ(error, std::nullopt);
        ++cancelled;
    });
    ASSERT_TRUE(waitFor([&] { return upload->done; }));
    // The cancelled upload completes with httpCancelled.
    EXPECT_EQ(upload->error, GeneralError::httpCancelled);
    // Waiting a little longer shows that no second answer arrives and that the download was left
    // running.
    settle();
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(downloadDone);

    // The download stops only when cancelled through its own handle, and then it reports
    // httpCancelled.
    download->cancel();
    ASSERT_TRUE(waitFor([&] { return downloadDone; }));
    EXPECT_EQ(downloadError, GeneralError::httpCancelled);
}

} // namespace
} // namespace zeb::test
