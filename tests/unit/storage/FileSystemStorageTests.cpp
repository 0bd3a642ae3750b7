/*
 * Exercises the folder-backed storage layer through two instances, one protected and one not, each
 * built over the fresh test profile that StorageTest supplies. Tests write, copy, move, list,
 * remove and serve files through a layer, then inspect the disk directly, either with
 * std::filesystem or with the fixture's read helper, to confirm that what the layer reports
 * matches what is stored. Many cases check a failed result's error code together with an error
 * line captured by LogLines, so both the code and the log text are part of the expected behaviour.
 * Protection mismatches, files blocking folders, links leading out of the base folder, and
 * leftovers of interrupted writes are all covered.
 */
#include "support/LogLines.h"
#include "ResponseRecorder.h"
#include "StorageTest.h"

#include "core/files/FileContents.h"
#include "storage/FileSystemStorage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace zeb::test {
namespace {

namespace fs = std::filesystem;
using testing::UnorderedElementsAre;

// Base classes are built before members, so the StorageTest profile already exists when both
// layers are constructed; the first test shows their folders live under that profile's data
// folder.
class FileSystemStorageTest : public StorageTest {
protected:
    FileSystemStorage unprotectedLayer{"unprotectedFileStorage", false};
    // The boolean selects protection; a protected layer's folder name gets a leading dot on disk.
    FileSystemStorage protectedLayer{"protectedFileStorage", true};

    // Joins the layer's base folder and a path given without a leading slash.
    std::string read(const FileSystemStorage& layer, const std::string& path) const {
        // A missing or unreadable file yields the marker "<missing>", so an assertion fails with a
        // readable mismatch instead of failing on an empty optional.
        return FileContents::read(layer.baseURL() + "/" + path).value_or("<missing>");
    }
};

TEST_F(FileSystemStorageTest, BaseFoldersLiveUnderFileStorageAndTheProtectedOneIsHidden) {
    // "protectedFileStorage" is expected at ".protectedFileStorage", while the unprotected name is
    // used unchanged.
    fs::path fileStorage = fs::path(profile.root()) / "XDG_DATA_HOME/com.example.zeb-test/File Storage";
    EXPECT_EQ(fs::path(protectedLayer.baseURL()), fileStorage / ".protectedFileStorage");
    EXPECT_EQ(fs::path(unprotectedLayer.baseURL()), fileStorage / "unprotectedFileStorage");
    // Constructing the layer is expected to create its folder on disk.
    EXPECT_TRUE(fs::is_directory(protectedLayer.baseURL()));
    // Both layers accept modifications; they differ only in protection.
    EXPECT_TRUE(protectedLayer.isProtected() && protectedLayer.canModifyFiles());
    EXPECT_TRUE(!unprotectedLayer.isProtected() && unprotectedLayer.canModifyFiles());
}

TEST_F(FileSystemStorageTest, WriteWithTheWrongProtectionIsRefusedAndLogged) {
    // Each case pairs a layer with the opposite protection flag and the error text expected in the
    // log.
    struct Case {
        FileSystemStorage* layer;
        bool requested;
        const char* message;
    };
    for (const auto& [layer, requested, message] : {
             Case{&unprotectedLayer, true, "You are trying to create a protected file in a unprotected storage."},
             Case{&protectedLayer, false, "You are trying to create a unprotected file in a protected storage."},
         }) {
        LogLines log;
        auto written = layer->createFile("{}", "a/b.json", requested);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), FileStorageError::inputInvalid);
        // Folders are refused the same way. The log is checked only after both calls, so the
        // expected line may come from either one.
        EXPECT_EQ(layer->createDirectory("dir", requested).error(), FileStorageError::inputInvalid);
        EXPECT_TRUE(logged(log, spdlog::level::err, message)) << message;
        // url yields no value for a missing path, which makes it usable as an existence check
        // here.
        EXPECT_FALSE(layer->url("a")) << "nothing may be written";
        EXPECT_FALSE(layer->url("dir"));
    }
}

TEST_F(FileSystemStorageTest, WritingCreatesIntermediateFoldersAndReplacesWholeFiles) {
    ASSERT_TRUE(unprotectedLayer.createFile("first", "a/b/c.json", false));
    // A leading slash names the same path. The second write replaces the earlier content entirely.
    ASSERT_TRUE(unprotectedLayer.createFile("second", "/a/b/c.json", false));
    EXPECT_EQ(read(unprotectedLayer, "a/b/c.json"), "second");
    // Both "a" and "a/b" were created by the first write.
    EXPECT_TRUE(unprotectedLayer.directoryExists("a/b"));
    // No temporary files are left next to the target.
    EXPECT_THAT(unprotectedLayer.fileNames("a/b"), UnorderedElementsAre("c.json"));
}

TEST_F(FileSystemStorageTest, FilesAndFoldersAreToldApartButBothHaveAURL) {
    ASSERT_TRUE(unprotectedLayer.createFile("x", "sub/x.png", false));
    EXPECT_TRUE(unprotectedLayer.fileExists("sub/x.png"));
    // A path counts as a file or as a folder, never both.
    EXPECT_FALSE(unprotectedLayer.directoryExists("sub/x.png"));
    EXPECT_FALSE(unprotectedLayer.fileExists("sub"));
    EXPECT_TRUE(unprotectedLayer.directoryExists("sub"));
    // Folders have a URL too, formed as base folder plus "/" plus the path.
    EXPECT_EQ(unprotectedLayer.url("sub"), unprotectedLayer.baseURL() + "/sub");
    // The leading slash is dropped, so the result has a single slash after the base folder.
    EXPECT_EQ(unprotectedLayer.url("/sub/x.png"), unprotectedLayer.baseURL() + "/sub/x.png");
    EXPECT_FALSE(unprotectedLayer.url("sub/missing.png"));
    EXPECT_FALSE(unprotectedLayer.fileExists("sub/missing.png"));
}

TEST_F(FileSystemStorageTest, ListingsAreShallowAndIncludeHiddenEntries) {
    ASSERT_TRUE(protectedLayer.createFile("x", "top/x.png", true));
    ASSERT_TRUE(protectedLayer.createFile("h", "top/.hidden", true));
    ASSERT_TRUE(protectedLayer.createFile("deep", "top/sub/deep.png", true));
    ASSERT_TRUE(protectedLayer.createDirectory("top/.cache", true));
    // The link points to a folder inside the layer, yet the assertions below expect it in neither
    // listing.
    fs::create_symlink(protectedLayer.baseURL() + "/top/sub", protectedLayer.baseURL() + "/top/link");

    EXPECT_THAT(protectedLayer.fileNames("top"), UnorderedElementsAre("x.png", ".hidden"));
    // Leading and trailing slashes are accepted on the listed folder.
    EXPECT_THAT(protectedLayer.directoryNames("/top/"), UnorderedElementsAre("sub", ".cache"));
    // A missing folder, or a path naming a file, gives an empty list rather than an error.
    EXPECT_TRUE(protectedLayer.fileNames("nowhere").empty());
    EXPECT_TRUE(protectedLayer.directoryNames("top/x.png").empty());
}

TEST_F(FileSystemStorageTest, LeftoversOfInterruptedWritesAreHiddenAndRemovedAtStart) {
    ASSERT_TRUE(unprotectedLayer.createFile("x", "top/x.png", false));
    // What a write or a folder download cut short by the end of the program leaves.
    auto leftFile = profile.writeFile(
        "XDG_DATA_HOME/com.example.zeb-test/File Storage/unprotectedFileStorage/top/.zeb-partial-1", "half");
    // A leftover folder sits beside the leftover file and has nested content, so its removal has
    // to be recursive.
    auto leftFolder = fs::path(leftFile).parent_path() / ".zeb-partial-2";
    fs::create_directories(leftFolder / "inner");
    // Both leftovers are hidden from listings even though other dot-names are listed.
    EXPECT_THAT(unprotectedLayer.fileNames("top"), UnorderedElementsAre("x.png"));
    EXPECT_TRUE(unprotectedLayer.directoryNames("top").empty());

    // Opening a new layer on the same folder clears the leftovers and keeps the finished file.
    FileSystemStorage restarted{"unprotectedFileStorage", false};
    EXPECT_FALSE(fs::exists(leftFile));
    EXPECT_FALSE(fs::exists(leftFolder));
    EXPECT_EQ(read(restarted, "top/x.png"), "x");
}

TEST_F(FileSystemStorageTest, CopyNeverReplacesAnExistingTarget) {
    auto source = profile.writeFile("source.png", "new bytes");
    ASSERT_TRUE(unprotectedLayer.createFileFrom(source, "img/a.png", false));
    EXPECT_EQ(read(unprotectedLayer, "img/a.png"), "new bytes");

    // The source content changes, so a target that had been replaced would show "newer bytes".
    profile.writeFile("source.png", "newer bytes");
    LogLines log;
    // Copying onto an existing target fails with fileIO and logs the source path.
    auto copied = unprotectedLayer.createFileFrom(source, "img/a.png", false);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), FileStorageError::fileIO);
    EXPECT_TRUE(logged(log, spdlog::level::err, "Failed to copy file " + source + ": "));
    EXPECT_EQ(read(unprotectedLayer, "img/a.png"), "new bytes");
    // No partial copy remains beside the target.
    EXPECT_THAT(unprotectedLayer.fileNames("img"), UnorderedElementsAre("a.png"));
}

TEST_F(FileSystemStorageTest, MovingLinksOnOneFileSystemAndNeverReplaces) {
    auto source = profile.writeFile("download.bin", "large bytes");
    struct stat before;
    // Records the source's inode so the target can be compared after the move.
    ASSERT_EQ(stat(source.c_str(), &before), 0);
    ASSERT_TRUE(unprotectedLayer.moveFileFrom(source, "big/a.bin", false));
    struct stat after;
    ASSERT_EQ(stat((unprotectedLayer.baseURL() + "/big/a.bin").c_str(), &after), 0);
    // An equal inode means the bytes were linked or renamed into place, not copied.
    EXPECT_EQ(after.st_ino, before.st_ino) << "linked, not copied";
    EXPECT_FALSE(fs::exists(source));

    auto second = profile.writeFile("second.bin", "other bytes");
    // An existing target is never replaced by a move, and its content stays as it was.
    EXPECT_FALSE(unprotectedLayer.moveFileFrom(second, "big/a.bin", false));
    EXPECT_EQ(read(unprotectedLayer, "big/a.bin"), "large bytes");
    // An empty path names the layer's own folder, which a move must refuse.
    EXPECT_FALSE(unprotectedLayer.moveFileFrom(second, "", false)) << "never the layer's own folder";
}

TEST_F(FileSystemStorageTest, CopyOfAMissingSourceLeavesNoTarget) {
    auto copied = unprotectedLayer.createFileFrom(profile.root() + "/absent.png", "img/b.png", false);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), FileStorageError::fileIO);
    // Whether or not "img" was created, it holds no file, because an empty list also results for a
    // missing folder.
    EXPECT_TRUE(unprotectedLayer.fileNames("img").empty());
}

TEST_F(FileSystemStorageTest, AFileInTheWayOfAFolderFailsWithFileIO) {
    ASSERT_TRUE(unprotectedLayer.createFile("plain", "blocker", false));
    LogLines log;
    // A plain file where a folder is needed is an I/O failure, not invalid input.
    auto written = unprotectedLayer.createFile("x", "blocker/inner.json", false);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), FileStorageError::fileIO);
    EXPECT_TRUE(logged(log, spdlog::level::err, "Error creating directory for file "));
    // Creating a folder over an existing file fails the same way and leaves the file's bytes
    // intact.
    auto created = unprotectedLayer.createDirectory("blocker", false);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), FileStorageError::fileIO);
    EXPECT_EQ(read(unprotectedLayer, "blocker"), "plain");
}

TEST_F(FileSystemStorageTest, RemovalTakesFoldersWithTheirContentAndReportsMissingPaths) {
    ASSERT_TRUE(protectedLayer.createFile("x", "p1/data/x.json", true));
    // Removing a folder takes all of its content with it.
    ASSERT_TRUE(protectedLayer.removeItem("p1"));
    EXPECT_FALSE(protectedLayer.url("p1"));
    // A second removal reports fileNotFound rather than success.
    auto removed = protectedLayer.removeItem("p1");
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), FileStorageError::fileNotFound);
}

// Each request must complete the handler exactly once; folders and missing files get the same 404
// body. The cross-origin headers are expected on every response, including errors.
TEST_F(FileSystemStorageTest, ServesFilesAndAnswers404ForAnythingElse) {
    ASSERT_TRUE(unprotectedLayer.createFile("body { }", "css/site.css", false));
    ASSERT_TRUE(unprotectedLayer.createDirectory("folder", false));
    struct Case {
        std::string url;
        int status;
        std::string body;
    };
    for (const auto& [url, status, body] : {
             Case{unprotectedLayer.baseURL() + "/css/site.css", 200, "body { }"},
             Case{unprotectedLayer.baseURL() + "/folder", 404, "File not found"},
             Case{unprotectedLayer.baseURL() + "/vanished.css", 404, "File not found"},
         }) {
        ResponseRecorder recorder;
        // The URL passed in is the full path under the base folder, not a path relative to the
        // layer.
        unprotectedLayer.respondWithContent(url, recorder.handler(), {});
        auto response = recorder.response();
        EXPECT_EQ(recorder.completions(), 1);
        EXPECT_EQ(response.status, status) << url;
        EXPECT_EQ(response.bodyText(), body) << url;
        EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "http://localhost:8080");
        EXPECT_EQ(response.header("Access-Control-Allow-Credentials"), "true");
    }
}

} // namespace
} // namespace zeb::test

namespace zeb::test {
namespace {

TEST_F(FileSystemStorageTest, LinksInTheFolderNeverLeadOutsideIt) {
    auto outside = fs::path(profile.writeFile("outside/kept.txt", "kept")).parent_path().string();
    // A folder link inside the layer points outside it.
    fs::create_directory_symlink(outside, unprotectedLayer.baseURL() + "/away");
    // A file link inside the layer points outside as well.
    fs::create_symlink(outside + "/kept.txt", unprotectedLayer.baseURL() + "/away.txt");
    // Written directly, bypassing the layer, so that a link can point to it from inside.
    std::ofstream(unprotectedLayer.baseURL() + "/inside.txt") << "inside";
    fs::create_symlink(unprotectedLayer.baseURL() + "/inside.txt", unprotectedLayer.baseURL() + "/alias.txt");

    // A path that escapes through a link is invisible to item and to both existence checks.
    for (const char* path : {"away/kept.txt", "away.txt", "away"}) {
        EXPECT_FALSE(unprotectedLayer.item(path)) << path;
        EXPECT_FALSE(unprotectedLayer.fileExists(path) || unprotectedLayer.directoryExists(path)) << path;
    }
    EXPECT_TRUE(unprotectedLayer.fileNames("away").empty());
    // A write through an escaping link is refused as invalid input before anything touches the
    // disk.
    EXPECT_EQ(unprotectedLayer.createFile("written", "away/new.txt", false).error(), FileStorageError::inputInvalid);
    EXPECT_FALSE(unprotectedLayer.removeItem("away/kept.txt"));
    EXPECT_FALSE(unprotectedLayer.createDirectory("away/made", false));
    // The outside folder gains nothing and keeps its file.
    EXPECT_FALSE(fs::exists(outside + "/new.txt"));
    EXPECT_FALSE(fs::exists(outside + "/made"));
    EXPECT_EQ(FileContents::read(outside + "/kept.txt"), "kept");

    // A link that stays inside still works.
    auto alias = unprotectedLayer.item("alias.txt");
    // A link that resolves inside the base folder is accepted, and item's url reads the target's
    // bytes.
    ASSERT_TRUE(alias);
    EXPECT_EQ(FileContents::read(alias->url), "inside");
}

} // namespace
} // namespace zeb::test
