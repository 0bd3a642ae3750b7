/*
 * Drives FileWebObject's page-callable functions (uploads, downloads, binary and text reads,
 * listings, the open panel and storage path checks) through WebRequest, against a local HTTPS
 * server and two database layers. The fixture's call looks up a function by name and runs it with
 * JSON parameter text and a handler that appends each (callback id, payload) answer to a
 * mutex-guarded Answers list. A non-ok returned status is appended after those answers as a
 * "failed" entry. Asynchronous functions are awaited by polling that list with waitFor. The later
 * tests plant root-like paths, links and FIFOs to check that storage operations stay inside the
 * storage folders and do not block.
 */
#include "TransferTest.h"
#include "ZipFixtures.h"

#include "core/AppDirectories.h"
#include "core/files/FileContents.h"
#include "core/LocalServerAddress.h"
#include "server/RequestProxy.h"
#include "storage/UpdatedBundleStorage.h"
#include "support/StuckFifo.h"
#include "transfer/FileWebObject.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fcntl.h>

namespace zeb::test {
namespace {

namespace fs = std::filesystem;

// The answers a call received: (callback id, payload) in order.
class Answers {
public:
    // Returns a copy taken under the lock, so callers can iterate it while asynchronous callbacks
    // keep appending.
    std::vector<std::pair<std::string, std::string>> list() const {
        std::lock_guard lock(mutex_);
        return list_;
    }
    // Locked because transfer callbacks can append while the test polls list() or has().
    void add(const std::string& id, const std::string& payload) {
        std::lock_guard lock(mutex_);
        list_.emplace_back(id, payload);
    }
    // Searches a copy, so the lock is already released while the predicate runs.
    bool has(const std::string& id) const {
        auto all = list();
        return std::any_of(all.begin(), all.end(), [&](const auto& answer) { return answer.first == id; });
    }

private:
    // mutable so the const list() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> list_;
};

// Answers synchronously with whatever chosen holds and records the types and multiple flag it was
// asked for; a nullopt chosen plays a cancelled panel.
class FakeOpenPanel : public OpenPanel {
public:
    void chooseFiles(const std::vector<std::string>& types, bool allowsMultiple, Completion completion) override {
        askedTypes = types;
        askedMultiple = allowsMultiple;
        completion(chosen);
    }
    std::optional<std::vector<std::string>> chosen;
    std::vector<std::string> askedTypes;
    bool askedMultiple = false;
};

class FileWebObjectTest : public TransferTest {
protected:
    FileWebObjectTest() {
        RequestProxy::shared(); // publishes the local server's port
        // Every upload to /upload gets a default reply.
        server.route("/upload", [](const auto&) { return HttpsTestServer::Reply{}; });
    }
    // setOpenPanel is static, so the panel a test installs is cleared here or it would carry into
    // the next test.
    ~FileWebObjectTest() override { FileWebObject::setOpenPanel(nullptr); }

    // Runs one function synchronously and returns its answers list, which asynchronous work keeps
    // filling. Answers come back under the ids given to WebRequest: tests read "s" as success, "f"
    // as failure and "x" as progress. functions().at throws std::out_of_range for an unknown name.
    std::shared_ptr<Answers> call(const std::string& function, const std::string& parameters) {
        auto answers = std::make_shared<Answers>();
        auto handler = std::make_shared<const WebRequest::CallbackHandler>(
            [answers](const std::string& id, const std::optional<std::string>& payload) {
                answers->add(id, payload.value_or(""));
            });
        WebRequest request(parameters, "s", "f", "x", handler);
        auto status = file.functions().at(function)(request);
        // Recorded after the handler's answers, so a refusal reads as, e.g., {"f","11"} then
        // {"failed","inputInvalid"}.
        if (!status.isOk()) {
            answers->add("failed", status.error().description());
        }
        return answers;
    }
    static std::string json(const nlohmann::json& value) { return value.dump(); }

    // Members initialise in declaration order: schema first, then both layers built from it, then
    // file over both. Moving file above them would build it from unconstructed storages.
    std::string schema = FileContents::read(ZEB_SCHEMA_PATH).value_or("");
    UpdatedBundleStorage updated{profile.root() + "/updated.db", schema};
    UpdatedBundleStorage shipped{profile.root() + "/shipped.db", schema};
    FileWebObject file{std::make_shared<MultiLevelFileStorage>(updated, shipped)};
};

// A plain filesystem path and its address on the local server's /_file route must upload the same
// file. The multipart body must carry the checksum field and a file part with the base name and an
// image/jpeg type. The first answer is a progress report under "x".
TEST_F(FileWebObjectTest, UploadsTheFileNamedByPathOrLocalFileAddress) {
    auto picture = profile.writeFile("My Pictures/photo 1.jpg", "picture bytes");
    std::string routeAddress = LocalServerAddress::origin() + "/_file" + "/" +
                               fs::path(picture).relative_path().string();
    // The local-file route escapes the path as a URL does.
    std::string escaped = routeAddress;
    // Replaces every space in turn; the search restarts at the "%" just written, which holds no
    // space, so it moves on. E.g. "photo 1.jpg" becomes "photo%201.jpg".
    for (size_t at = 0; (at = escaped.find(' ', at)) != std::string::npos;) {
        escaped.replace(at, 1, "%20");
    }
    for (const auto& path : {picture, escaped}) {
        auto answers = call("uploadFile", json({{"url", server.url("/upload")},
                                                {"path", path},
                                                {"parameters", {{"checksum", "NOCHECK"}, {"a", "b"}}}}));
        ASSERT_TRUE(waitFor([&] { return answers->has("s") || answers->has("f"); })) << path;
        EXPECT_EQ(answers->list().back(), std::make_pair(std::string("s"), std::string("true"))) << path;
        auto body = server.requests().back().body;
        EXPECT_NE(body.find("name=\"checksum\"\r\n\r\nNOCHECK"), std::string::npos);
        EXPECT_NE(body.find("filename=\"photo 1.jpg\"\r\nContent-Type: image/jpeg\r\n\r\npicture bytes"),
                  std::string::npos)
            << path;
        auto progress = answers->list().front();
        EXPECT_EQ(progress.first, "x");
        auto reported = nlohmann::json::parse(progress.second);
        EXPECT_TRUE(reported.contains("bytes_uploaded") && reported.contains("total_bytes"));
    }
}

// An upload URL under the local /__zeb_proxy/ prefix must reach the remote server it wraps. Here
// it arrives as a PUT, and the checksum parameter travels as the Content-MD5 header.
TEST_F(FileWebObjectTest, UploadsThroughTheProxyAddressGoStraightToTheRemoteServer) {
    auto file = profile.writeFile("raw.bin", "raw");
    auto answers = call("uploadFile", json({{"url", "http://localhost:1/__zeb_proxy/" + server.hostAndPath("/upload")},
                                            {"path", file},
                                            {"parameters", {{"checksum", "abc"}}}}));
    ASSERT_TRUE(waitFor([&] { return answers->has("s") || answers->has("f"); }));
    EXPECT_TRUE(answers->has("s"));
    EXPECT_EQ(server.requests().back().method, "PUT");
    EXPECT_EQ(server.requests().back().header("Content-MD5"), "abc");
}

// Each refusal answers exactly one "f" with its code and returns an ok status, since no "failed"
// entry follows. The refused calls are a /_file address with no path, an upload URL that does not
// parse, a cancel of such a URL and a download from one.
TEST_F(FileWebObjectTest, RefusedUploadsAndCancels) {
    struct Case {
        std::string function;
        nlohmann::json parameters;
        std::string payload;
    };
    auto file = profile.writeFile("a.txt", "a");
    for (const auto& [function, parameters, payload] : std::vector<Case>{
             {"uploadFile", {{"url", server.url("/upload")}, {"path", LocalServerAddress::origin() + "/_file"},
                             {"parameters", nlohmann::json::object()}}, "100"},
             {"uploadFile", {{"url", "not a url"}, {"path", file}, {"parameters", nlohmann::json::object()}}, "12"},
             {"cancelTransfer", {{"url", "not a url"}}, "12"},
             {"downloadFile", {{"url", "::"}, {"path", "x"}, {"protected", false}}, "12"},
         }) {
        auto answers = call(function, json(parameters));
        EXPECT_EQ(answers->list(), (std::vector<std::pair<std::string, std::string>>{{"f", payload}}))
            << function << " " << parameters;
    }
    // Cancelling a well-formed URL that has no transfer running answers nothing; settle() runs
    // first so that a late answer would still be caught.
    auto unmatched = call("cancelTransfer", json({{"url", server.url("/nothing-running")}}));
    settle();
    EXPECT_TRUE(unmatched->list().empty());
}

// The wait ends on two ("s","true") answers or on any failure, and no progress value under "x" may
// exceed 0.5.
TEST_F(FileWebObjectTest, DownloadsAZipIntoAStorageFolder) {
    auto archive = makeZip(profile.root() + "/served.zip", {{"fonts/a.woff", "A"}, {"b.txt", "B"}});
    server.route("/pack.zip", [&](const auto&) {
        HttpsTestServer::Reply reply;
        reply.filePath = archive;
        return reply;
    });
    auto answers = call("downloadFile", json({{"url", server.url("/pack.zip")}, {"path", "packs/p"}, {"protected", false}}));
    ASSERT_TRUE(waitFor([&] {
        auto all = answers->list();
        return std::count(all.begin(), all.end(), std::make_pair(std::string("s"), std::string("true"))) == 2 ||
               answers->has("f");
    }));
    EXPECT_FALSE(answers->has("f"));
    for (const auto& [id, payload] : answers->list()) {
        if (id == "x") {
            EXPECT_LE(std::stod(payload), 0.5);
        }
    }
    // listFiles names only the files directly in packs/p, so the archive's fonts/a.woff is absent
    // here yet still readable through readText below.
    auto listed = call("listFiles", json("packs/p"));
    EXPECT_EQ(listed->list().back().second, R"(["b.txt"])");
    auto read = call("readText", json("packs/p/fonts/a.woff"));
    EXPECT_EQ(read->list().back().second, R"("A")");
}

TEST_F(FileWebObjectTest, ReadBinaryAnswersBase64OrIo) {
    // The four bytes include a zero and high bytes, so the answer must be base64 text inside a
    // JSON string, compared as a fixed literal.
    auto binary = profile.writeFile("bytes.bin", std::string("\x00\x01\xfe\xff", 4));
    EXPECT_EQ(call("readBinary", json(binary))->list(),
              (std::vector<std::pair<std::string, std::string>>{{"s", R"("AAH+/w==")"}}));
    LogLines log;
    // A missing file fails and logs its read error.
    EXPECT_EQ(call("readBinary", json(profile.root() + "/absent"))->list(),
              (std::vector<std::pair<std::string, std::string>>{{"f", "110"}}));
    EXPECT_TRUE(logged(log, "Error reading binary file: "));
}

TEST_F(FileWebObjectTest, ReadBinaryReadsOnlyRegularFilesOfBoundedSize) {
    StuckFifo fifo(profile.root() + "/fifo");
    auto large = profile.root() + "/large.bin";
    // resize_file extends the empty file to largestBinaryRead + 1 bytes, the smallest size that
    // must be refused.
    fs::resize_file(profile.writeFile("large.bin", ""), FileWebObject::largestBinaryRead + 1);
    // A FIFO, a device that never ends, a directory and the oversized file all get the same
    // failure, and the FIFO must be refused without the read blocking on it.
    for (const auto& path : {fifo.path(), std::string("/dev/zero"), profile.root(), large}) {
        EXPECT_EQ(call("readBinary", json(path))->list(),
                  (std::vector<std::pair<std::string, std::string>>{{"f", "110"}}))
            << path;
    }
    EXPECT_FALSE(fifo.blockedSomeone());
}

// One existing 5-byte PNG and one missing path are chosen. The first entry reports its path, name,
// size, a type from the extension and a lastModified above the bound. The missing one falls back
// to size 0, lastModified 0 and application/octet-stream.
TEST_F(FileWebObjectTest, OpenFilePanelAnswersTheChosenFilesOrZeroWhenCancelled) {
    auto panel = std::make_shared<FakeOpenPanel>();
    FileWebObject::setOpenPanel(panel);
    auto photo = profile.writeFile("photo.png", "12345");
    panel->chosen = std::vector<std::string>{photo, profile.root() + "/vanished"};
    auto answers = call("openFilePanel", json({{"types", {"png", "jpg"}}, {"multiple", true}}));
    EXPECT_EQ(panel->askedTypes, (std::vector<std::string>{"png", "jpg"}));
    EXPECT_TRUE(panel->askedMultiple);
    ASSERT_EQ(answers->list().size(), 1u);
    auto chosen = nlohmann::json::parse(answers->list()[0].second);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0]["path"], photo);
    EXPECT_EQ(chosen[0]["name"], "photo.png");
    EXPECT_EQ(chosen[0]["size"], 5);
    EXPECT_EQ(chosen[0]["type"], "image/png");
    EXPECT_GT(chosen[0]["lastModified"].get<std::int64_t>(), 1'600'000'000'000);
    EXPECT_EQ(chosen[1]["size"], 0);
    EXPECT_EQ(chosen[1]["lastModified"], 0);
    EXPECT_EQ(chosen[1]["type"], "application/octet-stream");

    // A cancelled panel answers a single "f" with "0" and no "failed" entry.
    panel->chosen = std::nullopt;
    EXPECT_EQ(call("openFilePanel", json({{"types", nlohmann::json::array()}, {"multiple", false}}))->list(),
              (std::vector<std::pair<std::string, std::string>>{{"f", "0"}}));
}

// createFile takes content, path, then the protected flag. Both databases hold fonts/a.woff, yet
// listFiles answers it only once, with its full path, next to the folder file x.png given by name.
// listDirs answers the database folders under fonts and the folder-layer local.
TEST_F(FileWebObjectTest, ListingsMergeFolderAndDatabaseLayers) {
    ASSERT_TRUE(shipped.createFile("font", "fonts/a.woff", true));
    ASSERT_TRUE(shipped.createDirectory("fonts", true));
    ASSERT_TRUE(shipped.createDirectory("fonts/sub", true));
    ASSERT_TRUE(updated.createFile("font", "fonts/a.woff", true));
    ASSERT_TRUE(updated.createDirectory("fonts", true));
    auto storage = std::make_shared<MultiLevelFileStorage>(updated, shipped);
    ASSERT_TRUE(storage->createFile("png", "fonts/x.png", false));
    ASSERT_TRUE(storage->createDirectory("fonts/local", true));
    EXPECT_EQ(call("listFiles", json("fonts"))->list(),
              (std::vector<std::pair<std::string, std::string>>{{"s", R"(["fonts/a.woff","x.png"])"}}));
    // A database lists every folder whose path starts with the given one, itself included.
    EXPECT_EQ(call("listDirs", json("fonts"))->list(),
              (std::vector<std::pair<std::string, std::string>>{{"s", R"(["fonts","fonts/sub","local"])"}}));
}

TEST_F(FileWebObjectTest, StorageErrorsAreAnsweredThenTheCallFails) {
    // A function can answer "f" through the handler and also return a failing status; both entries
    // appear, in that order.
    EXPECT_EQ(call("isFile", json("nothing/here.txt"))->list(),
              (std::vector<std::pair<std::string, std::string>>{{"f", "100"}, {"failed", "fileNotFound"}}));
    EXPECT_EQ(call("uri", json("../x"))->list(),
              (std::vector<std::pair<std::string, std::string>>{{"f", "11"}, {"failed", "inputInvalid"}}));
    // db.txt exists only in the updated database: uri answers its path, but readText of it fails.
    ASSERT_TRUE(updated.createFile("in the database", "db.txt", true));
    EXPECT_EQ(call("uri", json("db.txt"))->list().back().second, R"("db.txt")");
    EXPECT_EQ(call("readText", json("db.txt"))->list().back().first, "failed");
}

// Paths naming a storage root or leaving it, with the raw parameter text that carries them.
struct RootPath {
    std::string parameter;
    std::string path;
};
// Each entry pairs the raw text passed to one-argument functions with the path placed in
// writeText's JSON. The raw text x is not valid JSON, so its path is empty. "a\0b" holds an
// embedded NUL and is built with explicit lengths 5 and 3, because a plain literal would stop at
// the NUL.
const std::vector<RootPath> rootPaths = {
    {R"("")", ""},   {R"("/")", "/"},     {R"(".")", "."},     {R"("./")", "./"},
    {R"("//.//")", "//.//"}, {"x", ""},   {std::string("\"a\0b\"", 5), std::string("a\0b", 3)},
    {R"("..")", ".."}, {R"("a/../..")", "a/../.."},
};

// Every path must get the same two refusal entries from all seven one-argument functions and from
// writeText in both layers. The two seeded files must still be on disk afterwards, so no refused
// remove or write reached a layer's root.
TEST_F(FileWebObjectTest, PathsNamingARootAreRefusedAndLeaveTheStorageWhole) {
    auto storage = std::make_shared<MultiLevelFileStorage>(updated, shipped);
    ASSERT_TRUE(storage->createFile("kept", "p.txt", true));
    ASSERT_TRUE(storage->createFile("kept", "u.txt", false));
    const std::vector<std::pair<std::string, std::string>> refused{{"f", "11"}, {"failed", "inputInvalid"}};
    for (const auto& [parameter, path] : rootPaths) {
        for (const auto* function : {"uri", "listFiles", "listDirs", "isFile", "isDir", "remove", "readText"}) {
            EXPECT_EQ(call(function, parameter)->list(), refused) << function << " " << path;
        }
        for (bool isProtected : {true, false}) {
            EXPECT_EQ(call("writeText", json({{"text", "t"}, {"path", path}, {"protected", isProtected}}))->list(),
                      refused)
                << path;
        }
    }
    // Each layer lives under applicationSupport's File Storage folder: protected in
    // .protectedFileStorage, unprotected in unprotectedFileStorage.
    auto storageRoot = AppDirectories::applicationSupport() + "/File Storage";
    EXPECT_EQ(FileContents::read(storageRoot + "/.protectedFileStorage/p.txt"), "kept");
    EXPECT_EQ(FileContents::read(storageRoot + "/unprotectedFileStorage/u.txt"), "kept");
}

TEST_F(FileWebObjectTest, FolderDownloadsGoToTheChosenLayerAndNeverToARoot) {
    auto archive = makeZip(profile.root() + "/served.zip", {{"new.txt", "N"}});
    // Atomic because the route handler runs on the server's side while the test reads the count.
    std::atomic<int> served = 0;
    server.route("/pack.zip", [&](const auto&) {
        ++served;
        HttpsTestServer::Reply reply;
        reply.filePath = archive;
        return reply;
    });
    auto storage = std::make_shared<MultiLevelFileStorage>(updated, shipped);
    ASSERT_TRUE(storage->createFile("protected", "packs/p/old.txt", true));
    ASSERT_TRUE(storage->createFile("unprotected", "packs/p/old.txt", false));
    auto download = [&](const std::string& path, bool isProtected) {
        auto answers = call("downloadFile", json({{"url", server.url("/pack.zip")}, {"path", path},
                                                  {"protected", isProtected}}));
        // Done once at least two answers exist and the last is not a progress report under "x".
        EXPECT_TRUE(waitFor([&] { return answers->list().size() >= 2 && answers->list().back().first != "x"; }));
        return answers->list().back();
    };
    EXPECT_EQ(download("packs/p", false), std::make_pair(std::string("s"), std::string("true")));
    auto storageRoot = AppDirectories::applicationSupport() + "/File Storage";
    EXPECT_EQ(FileContents::read(storageRoot + "/unprotectedFileStorage/packs/p/new.txt"), "N");
    EXPECT_FALSE(fs::exists(storageRoot + "/unprotectedFileStorage/packs/p/old.txt"));
    EXPECT_EQ(FileContents::read(storageRoot + "/.protectedFileStorage/packs/p/old.txt"), "protected");
    EXPECT_FALSE(fs::exists(storageRoot + "/.protectedFileStorage/packs/p/new.txt"));

    // A root is refused at once, as by the other storage functions, and nothing is fetched.
    int servedBefore = served;
    for (const auto* root : {"", "/", "."}) {
        auto answers = call("downloadFile", json({{"url", server.url("/pack.zip")}, {"path", root},
                                                  {"protected", true}}));
        EXPECT_EQ(answers->list(), (std::vector<std::pair<std::string, std::string>>{{"f", "11"},
                                                                                     {"failed", "inputInvalid"}}))
            << root;
    }
    // settle() runs first, so that any fetch started by a refused call would have been counted.
    settle();
    EXPECT_EQ(served, servedBefore);
    EXPECT_EQ(FileContents::read(storageRoot + "/.protectedFileStorage/packs/p/old.txt"), "protected");
    EXPECT_FALSE(fs::exists(storageRoot + "/.protectedFileStorage/new.txt"));
}

// A link planted in the storage folder leads neither the unpacked files nor the removal of
// what was at the destination outside the storage.
TEST_F(FileWebObjectTest, FolderDownloadsNeverFollowALinkOutOfTheStorage) {
    auto archive = makeZip(profile.root() + "/served.zip", {{"new.txt", "N"}});
    server.route("/pack.zip", [&](const auto&) {
        HttpsTestServer::Reply reply;
        reply.filePath = archive;
        return reply;
    });
    auto outside = profile.root() + "/outside";
    profile.writeFile("outside/p/keep.txt", "mine");
    auto layer = AppDirectories::applicationSupport() + "/File Storage/unprotectedFileStorage";
    fs::create_directories(layer);
    // The layer's packs entry is a link to a folder outside the storage that already holds
    // p/keep.txt. A download to packs/p that followed the link would delete keep.txt or write
    // new.txt there.
    fs::create_symlink(outside, layer + "/packs");
    auto answers = call("downloadFile", json({{"url", server.url("/pack.zip")}, {"path", "packs/p"},
                                              {"protected", false}}));
    ASSERT_TRUE(waitFor([&] { return answers->has("f"); }));
    EXPECT_EQ(FileContents::read(outside + "/p/keep.txt"), "mine");
    EXPECT_FALSE(fs::exists(outside + "/p/new.txt"));
    // outside must still hold just its p folder, so nothing new was created beside it either.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

// A local process swaps a link to its own folder in and out of the storage while the page reads:
// every read sees the storage's file or nothing, never the file the link leads to.
TEST_F(FileWebObjectTest, ReadsNeverFollowALinkSwappedIntoTheStorage) {
    auto storage = std::make_shared<MultiLevelFileStorage>(updated, shipped);
    ASSERT_TRUE(storage->createFile("inside", "doc/a.txt", false));
    profile.writeFile("outside/a.txt", "secret");
    auto layer = AppDirectories::applicationSupport() + "/File Storage/unprotectedFileStorage";
    fs::create_directory_symlink(profile.root() + "/outside", layer + "/swap");
    std::atomic<bool> swapping = true;
    // RENAME_EXCHANGE swaps the names doc and swap atomically, so doc is at times the real folder
    // and at times the link to outside.
    std::thread swapper([&] {
        while (swapping) {
            renameat2(AT_FDCWD, (layer + "/doc").c_str(), AT_FDCWD, (layer + "/swap").c_str(), RENAME_EXCHANGE);
        }
    });
    int insideReads = 0;
    int outsideReads = 0;
    // Across 3000 reads during the swapping, some must return the storage file and none the file
    // behind the link.
    for (int i = 0; i < 3000; ++i) {
        auto payload = call("readText", json("doc/a.txt"))->list().back().second;
        // The comparison converts to 0 or 1 and is added to the count.
        insideReads += payload == R"("inside")";
        outsideReads += payload == R"("secret")";
    }
    swapping = false;
    swapper.join();
    EXPECT_EQ(outsideReads, 0);
    EXPECT_GT(insideReads, 0);
}

// A FIFO another process put into the storage is refused as text without waiting for a writer.
TEST_F(FileWebObjectTest, ReadTextOfAFifoInTheStorageFailsWithoutWaiting) {
    auto layer = AppDirectories::applicationSupport() + "/File Storage/unprotectedFileStorage";
    fs::create_directories(layer);
    // The FIFO sits where a storage file would be. Opening it to read with no writer would block,
    // so readText must fail instead of waiting.
    StuckFifo fifo(layer + "/pipe.txt");
    auto answers = call("readText", json("pipe.txt"))->list();
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back().first, "failed");
    EXPECT_FALSE(fifo.blockedSomeone());
}

} // namespace
} // namespace zeb::test
