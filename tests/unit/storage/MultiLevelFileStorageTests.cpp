/*
 * Tests the storage that stacks two writable folders over two databases, an updated bundle and the
 * application bundle, with a read-only working folder in front in development mode. The fixture
 * writes the app-bundle database through makeDatabase, opens an updated-bundle database at another
 * path, and builds the layered storage from both; SetUp then fills the updated bundle before each
 * test. Tests check the order of lookup, where writes and removals land, refusal of ".." paths,
 * and responses captured with ResponseRecorder. They reach the layers through storageProviders,
 * and folderFile turns a folder layer into a path on disk.
 */
#include "support/LogLines.h"
#include "ResponseRecorder.h"
#include "StorageTest.h"

#include "core/DevelopmentMode.h"
#include "core/files/FileContents.h"
#include "storage/ApplicationBundleStorage.h"
#include "storage/MultiLevelFileStorage.h"
#include "storage/UpdatedBundleStorage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace zeb::test {
namespace {

namespace fs = std::filesystem;

// Values index storageProviders() of a storage built without a working folder. With a working
// folder there are five providers and these indices no longer apply.
enum Layer { protectedFolder, unprotectedFolder, updatedBundle, appBundle };

class MultiLevelFileStorageTest : public StorageTest {
protected:
    // Declared before storage, like updatedDatabase, so both databases are constructed before the
    // storage is built from them. Here "both" holds an index file.
    ApplicationBundleStorage appDatabase{makeDatabase(
        "bundle.db",
        {{"shared.js", "from the app bundle"},
         {"app-only.css", "a { }"},
         {"config/app.json", R"({"from":"app bundle"})"},
         {"docs/index.json", R"({"index":"app bundle"})"},
         {"both/index.json", R"({"index":"app bundle"})"}},
        {"config", "docs", "both"})};
    // The database file is new for each test because every test gets a fresh profile.
    UpdatedBundleStorage updatedDatabase{databasePath("update.db"), schemaScript()};
    MultiLevelFileStorage storage{updatedDatabase, appDatabase};

    void SetUp() override {
        // "shared.js" exists in both databases, which lets tests check which one wins.
        ASSERT_TRUE(updatedDatabase.createFile("from the updated bundle", "shared.js", true));
        ASSERT_TRUE(updatedDatabase.createFile("u", "updated-only.js", true));
        ASSERT_TRUE(updatedDatabase.createFile(R"({"index":"updated"})", "fonts/index.json", true));
        ASSERT_TRUE(updatedDatabase.createFile("woff", "fonts/a.woff", true));
        // "both" is a folder of the updated bundle too, but without an index there.
        ASSERT_TRUE(updatedDatabase.createFile("woff", "both/b.woff", true));
        // Folder rows are rebuilt from the last call only, as UpdatedBundleStorageTests shows, so
        // every folder is named in this one call.
        updatedDatabase.createDirectories({"fonts", "both"});
    }

    std::string folderFile(Layer layer, const std::string& path) const {
        // The cast assumes a folder layer, so it holds only for protectedFolder and
        // unprotectedFolder at the four-layer indices.
        auto* folder = static_cast<FileSystemStorage*>(storage.storageProviders()[layer]);
        return folder->baseURL() + "/" + path;
    }

    HttpResponse serve(const std::string& path) {
        ResponseRecorder recorder;
        storage.respondWithContent(path, recorder.handler(), {});
        // Every request must complete the handler exactly once, whatever its status.
        EXPECT_EQ(recorder.completions(), 1) << path;
        return recorder.response();
    }
};

TEST_F(MultiLevelFileStorageTest, LayersAreAskedInTheirFixedOrder) {
    ASSERT_TRUE(storage.createFile("from the unprotected folder", "mine.js", false));
    // The protected copy is written second, but the expected answer comes from the protected
    // folder because of layer order, not write order.
    ASSERT_TRUE(storage.createFile("from the protected folder", "mine.js", true));
    // An unprotected copy hides both databases' "shared.js".
    ASSERT_TRUE(storage.createFile("from the unprotected folder", "shared.js", false));
    struct Case {
        const char* path;
        Layer layer;
        const char* body;
    };
    for (const auto& [path, layer, body] : {
             Case{"/mine.js", protectedFolder, "from the protected folder"},
             Case{"/shared.js", unprotectedFolder, "from the unprotected folder"},
             Case{"/updated-only.js", updatedBundle, "u"},
             Case{"/app-only.css", appBundle, "a { }"},
             Case{"/config/app.json", appBundle, R"({"from":"app bundle"})"},
         }) {
        auto found = storage.location(path);
        ASSERT_TRUE(found) << path;
        // The owning layer is identified by comparing provider pointers.
        EXPECT_EQ(found->storage, storage.storageProviders()[layer]) << path;
        auto response = serve(path);
        EXPECT_EQ(response.status, 200) << path;
        EXPECT_EQ(response.bodyText(), body) << path;
    }
    EXPECT_EQ(storage.storageProviders().size(), 4u);
}

TEST_F(MultiLevelFileStorageTest, WritesGoToTheFolderOfTheirProtectionNeverToADatabase) {
    // An unprotected write lands in the unprotected folder and creates its intermediate folders.
    ASSERT_TRUE(storage.createFile("p", "projects/p1/data.json", false));
    ASSERT_TRUE(storage.createDirectory("projects/p2", true));
    auto source = profile.writeFile("photo.jpg", "jpeg");
    ASSERT_TRUE(storage.createFileFrom(source, "img/photo.jpg", false));

    EXPECT_EQ(FileContents::read(folderFile(unprotectedFolder, "projects/p1/data.json")), "p");
    EXPECT_TRUE(fs::is_directory(folderFile(protectedFolder, "projects/p2")));
    EXPECT_EQ(FileContents::read(folderFile(unprotectedFolder, "img/photo.jpg")), "jpeg");
    // The database never receives the written file.
    EXPECT_FALSE(updatedDatabase.fileExists("projects/p1/data.json"));
}

TEST_F(MultiLevelFileStorageTest, RemovalTakesThePathFromEveryWritableLayer) {
    ASSERT_TRUE(storage.createFile("p", "dup.js", true));
    ASSERT_TRUE(storage.createFile("u", "dup.js", false));
    // A single removal takes the path from both folders.
    ASSERT_TRUE(storage.removeItem("dup.js"));
    EXPECT_FALSE(fs::exists(folderFile(protectedFolder, "dup.js")));
    EXPECT_FALSE(fs::exists(folderFile(unprotectedFolder, "dup.js")));
    // Database rows are never removed through this class.
    ASSERT_TRUE(storage.removeItem("shared.js"));
    EXPECT_TRUE(updatedDatabase.fileExists("shared.js"));
}

TEST_F(MultiLevelFileStorageTest, ExistenceChecksAnswerFromTheFirstLayerHoldingThePath) {
    // This gives the unprotected folder a "fonts" folder, which answers before the updated bundle.
    ASSERT_TRUE(storage.createFile("x", "fonts/mine.woff", false));
    EXPECT_EQ(*storage.fileExists("fonts/a.woff"), true);
    EXPECT_EQ(*storage.directoryExists("/fonts"), true) << "the unprotected folder answers";
    // "docs" exists as a folder in the app bundle, so the answer is a value of false rather than
    // fileNotFound.
    EXPECT_EQ(*storage.fileExists("docs"), false);
    auto missing = storage.fileExists("nothing.js");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), FileStorageError::fileNotFound);
    EXPECT_EQ(storage.directoryExists("nothing").error(), FileStorageError::fileNotFound);
}

TEST_F(MultiLevelFileStorageTest, PathsWithTwoDotsAreRefusedBeforeAnyLayerIsAsked) {
    // ".." inside a path is refused even when it would resolve to a stored file.
    const std::string path = "a/../shared.js";
    EXPECT_EQ(storage.location(path).error(), FileStorageError::inputInvalid);
    EXPECT_EQ(storage.fileExists("../../etc/passwd").error(), FileStorageError::inputInvalid);
    EXPECT_EQ(storage.directoryExists("..").error(), FileStorageError::inputInvalid);
    EXPECT_EQ(storage.createFile("x", "../escape.js", false).error(), FileStorageError::inputInvalid);
    EXPECT_EQ(storage.createFileFrom(profile.writeFile("s", "x"), "../e.js", false).error(),
              FileStorageError::inputInvalid);
    EXPECT_EQ(storage.createDirectory("../escape", true).error(), FileStorageError::inputInvalid);
    EXPECT_EQ(storage.removeItem("../..").error(), FileStorageError::inputInvalid);
    // Confirms nothing was written above either folder.
    EXPECT_FALSE(fs::exists(folderFile(unprotectedFolder, "../escape.js")));
    EXPECT_FALSE(fs::exists(folderFile(protectedFolder, "../escape")));
}

// For a folder path, the folder's index.json is served, with or without a trailing slash. Errors
// carry the X-File-Storage-Error header, and the ".." path gets 400 with the same body as a 404.
TEST_F(MultiLevelFileStorageTest, ServingAnswersFilesFolderIndexesAndErrors) {
    // An index in the unprotected folder makes "/mine" servable.
    ASSERT_TRUE(storage.createFile(R"({"index":"unprotected"})", "mine/index.json", false));
    // A folder without an index gives a 404.
    ASSERT_TRUE(storage.createDirectory("empty", false));
    struct Case {
        std::string path;
        int status;
        std::string body;
        std::optional<std::string> storageError;
    };
    for (const auto& [path, status, body, storageError] : std::vector<Case>{
             {"/fonts", 200, R"({"index":"updated"})", std::nullopt},
             {"/fonts/", 200, R"({"index":"updated"})", std::nullopt},
             {"/mine", 200, R"({"index":"unprotected"})", std::nullopt},
             {"/docs", 200, R"({"index":"app bundle"})", std::nullopt},
             // Only the layer holding the folder is asked for its index.
             {"/both", 404, "Not Found", "100"},
             {"/empty", 404, "Not Found", "100"},
             {"/nothing.json", 404, "Not Found", "100"},
             {"/a/../shared.js", 400, "Not Found", "11"},
         }) {
        LogLines log;
        auto response = serve(path);
        EXPECT_EQ(response.status, status) << path;
        EXPECT_EQ(response.bodyText(), body) << path;
        EXPECT_EQ(response.header("X-File-Storage-Error"), storageError) << path;
        EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "http://localhost:8080") << path;
        EXPECT_EQ(response.header("Access-Control-Allow-Credentials"), "true") << path;
        // An error line is logged exactly when the error header is present.
        EXPECT_EQ(logged(log, spdlog::level::err, "Could not find file at " + path), storageError.has_value())
            << path;
    }
}

TEST_F(MultiLevelFileStorageTest, DatabaseFilesAreServedWithATypeFromTheirName) {
    // The content type comes from the file extension, with a charset added for text types.
    EXPECT_EQ(serve("/app-only.css").contentType, "text/css; charset=utf-8");
    EXPECT_EQ(serve("/fonts/a.woff").contentType, "font/woff");
}

} // namespace
} // namespace zeb::test

namespace zeb::test {
namespace {

// In development mode the author's working folder is looked at first and only ever read.
TEST_F(MultiLevelFileStorageTest, WorkingFolderComesFirstAndIsNeverWritten) {
    // The working folder is created in the profile, holding a file that also exists in both
    // databases.
    auto working = fs::path(profile.writeFile("working/shared.js", "from the working folder")).parent_path();
    profile.writeFile("working/notes/draft.txt", "draft");
    // The folder is read only while the storage is constructed: it is reset right afterwards, yet
    // the storage still has five providers.
    DevelopmentMode::setWebappFolder(working.string());
    MultiLevelFileStorage developing{updatedDatabase, appDatabase};
    DevelopmentMode::setWebappFolder(std::nullopt);
    // Written to the protected folder, which the working folder still outranks.
    ASSERT_TRUE(developing.createFile("mine", "shared.js", true));

    ASSERT_EQ(developing.storageProviders().size(), 5u);
    auto found = developing.location("shared.js");
    ASSERT_TRUE(found);
    // Lookup returns the working folder's file directly, not a copy.
    EXPECT_EQ(found->url, (working / "shared.js").string());
    ResponseRecorder recorder;
    // Nested files in the working folder are served too.
    developing.respondWithContent("/notes/draft.txt", recorder.handler(), {});
    EXPECT_EQ(recorder.response().bodyText(), "draft");
    auto names = developing.names("notes", false);
    ASSERT_TRUE(names);
    EXPECT_THAT(*names, testing::Contains("draft.txt"));

    // Removal takes the written copy and leaves the author's file; writes never land there.
    ASSERT_TRUE(developing.removeItem("shared.js"));
    EXPECT_EQ(FileContents::read((working / "shared.js").string()), "from the working folder");
    ASSERT_TRUE(developing.createFile("new", "notes/other.txt", false));
    EXPECT_FALSE(fs::exists(working / "notes/other.txt"));
    // The removal took the protected copy.
    EXPECT_FALSE(fs::exists(folderFile(protectedFolder, "shared.js")));
    // The working folder is the first provider and refuses both writes and removals.
    auto* folder = developing.storageProviders().front();
    EXPECT_FALSE(folder->canModifyFiles());
    EXPECT_FALSE(folder->removeItem("notes/draft.txt"));
    EXPECT_FALSE(folder->createFile("x", "notes/x.txt", true));
    EXPECT_TRUE(fs::exists(working / "notes/draft.txt"));
}

} // namespace
} // namespace zeb::test
