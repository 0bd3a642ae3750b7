#include "UpdateTest.h"

#include "core/AppDirectories.h"

#include <gmock/gmock.h>

namespace zeb::test {
namespace {

using testing::ElementsAre;
namespace fs = std::filesystem;

class InstallationTest : public UpdateTest {
protected:
    // Installs the archive through the file transfer's unzip and waits for the outcome.
    std::optional<FileStorageError> install(UpdatedBundleStorage& database, const std::string& archive,
                                            std::vector<std::string> filesToDelete = {},
                                            const std::string& filemap = R"({"ts":7})") {
        bool done = false;
        std::optional<FileStorageError> outcome;
        database.createDB(
            archive, [this](double fraction) { progress.push_back(fraction); }, "rdw-filemap.json",
            std::move(filesToDelete), filemap,
            [&](std::optional<FileStorageError> failure) {
                EXPECT_TRUE(MainQueue::isMainThread());
                outcome = failure;
                done = true;
            },
            [](const std::string& archivePath, const std::string& folder, auto progress, auto completion) {
                FileTransfer::shared().unzipFile(archivePath, folder, progress, [completion](auto error) {
                    completion(error ? std::optional<std::string>("unzip failed") : std::nullopt);
                });
            });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return outcome;
    }

    std::vector<double> progress;
};

TEST_F(InstallationTest, ImportsVisibleFilesAndRecordsTheirFolders) {
    auto database = makeDatabase("update.db", {{"img/old.png", "old"}, {"img/kept.png", "kept"}});
    auto archive = makeArchive("update.zip", {{"index.json", R"({"a":1})"},
                                              {"fonts/a.woff", "font"},
                                              {"fonts/.hidden", "secret"},
                                              {"empty/nothing.txt", ""},
                                              {"deep/er/c.js", "c"}});
    EXPECT_EQ(install(*database, archive, {"/img/old.png"}), std::nullopt);

    EXPECT_EQ(rows(*database, "tbl_file"),
              (std::set<std::string>{"index.json", "fonts/a.woff", "deep/er/c.js", "img/kept.png", "rdw-filemap.json"}));
    EXPECT_EQ(text(*database, "index.json"), R"({"a":1})") << "read back inflated";
    EXPECT_EQ(text(*database, "rdw-filemap.json"), R"({"ts":7})");
    // The empty file is not stored, its folder still is; intermediate folders are not.
    EXPECT_EQ(rows(*database, "tbl_dir"), (std::set<std::string>{"fonts", "empty", "deep/er"}));
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    // The unpacked copy is gone once imported.
    EXPECT_TRUE(fs::is_empty(AppDirectories::temporary()));
}

TEST_F(InstallationTest, TheFolderTableHoldsOnlyTheFoldersOfTheLastArchive) {
    auto database = makeDatabase("update.db", {});
    ASSERT_EQ(install(*database, makeArchive("first.zip", {{"fonts/a.woff", "a"}, {"img/x.png", "x"}})),
              std::nullopt);
    ASSERT_EQ(install(*database, makeArchive("second.zip", {{"fonts/b.woff", "b"}})), std::nullopt);
    EXPECT_EQ(rows(*database, "tbl_dir"), std::set<std::string>{"fonts"});
    EXPECT_TRUE(database->fileExists("img/x.png")) << "earlier files stay";
    EXPECT_TRUE(database->fileExists("fonts/b.woff"));
}

TEST_F(InstallationTest, AnArchiveThatCannotBeUnpackedChangesNothing) {
    auto database = makeDatabase("update.db", {{"img/old.png", "old"}});
    auto archive = profile.writeFile("broken.zip", "this is no zip archive");
    EXPECT_EQ(install(*database, archive, {"img/old.png"}), FileStorageError::fileIO);
    EXPECT_TRUE(database->fileExists("img/old.png"));
    EXPECT_FALSE(database->fileExists("rdw-filemap.json"));
    EXPECT_FALSE(log.at(spdlog::level::err).empty());
    EXPECT_TRUE(fs::is_empty(AppDirectories::temporary()));
}

} // namespace
} // namespace zeb::test
