/*
 * Tests the packer that turns a web app folder into a single bundle database. It walks the folder,
 * skips hidden and empty files, and stores each file with the folders that hold it. It also adds a
 * JSON file map with path, hash, size and time stamp for each file. The fixture writes a fixed
 * tree in SetUp and packs it with an optional time stamp. Later tests check links, the database
 * settings, and that a failed pack leaves the previous output untouched.
 */
#include "StorageTest.h"

#include "BundlePacker.h"
#include "core/files/Hashing.h"
#include "storage/ApplicationBundleStorage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace zeb::test {
namespace {

using testing::ElementsAre;

class BundlePackerTest : public StorageTest {
protected:
    std::string webapp = profile.root() + "/webapp";
    std::string output = profile.root() + "/out/bundle.db";

    void SetUp() override {
        profile.writeFile("webapp/index.html", "<html></html>");
        profile.writeFile("webapp/data/page.json", R"({"title":"Page"})");
        profile.writeFile("webapp/fonts/deep/a.woff", "woff");
        // Hidden entries and an empty file are written so the test can check that they are left
        // out.
        profile.writeFile("webapp/.hidden", "secret");
        profile.writeFile("webapp/.git/config", "git");
        profile.writeFile("webapp/empty.txt", "");
    }
    // Defaults the time stamp to 1700000000 so the file map's top-level ts can be compared.
    Status pack(std::optional<std::int64_t> timestamp = 1700000000) const {
        return BundlePacker::pack({webapp, output, schemaScript(), timestamp});
    }
};

TEST_F(BundlePackerTest, PacksEveryVisibleFileWithItsFoldersAndFileMap) {
    auto packed = pack();
    ASSERT_TRUE(packed.isOk()) << packed.error().description();
    ApplicationBundleStorage bundle(output);

    EXPECT_EQ(*bundle.data(std::string("index.html")), "<html></html>");
    EXPECT_EQ(*bundle.data(std::string("data/page.json")), R"({"title":"Page"})");
    // The .json file is stored compressed, and the test reads that flag through the file record.
    EXPECT_EQ(bundle.fileRecord(std::string("data/page.json")).compressed, true);
    EXPECT_EQ(*bundle.data(std::string("fonts/deep/a.woff")), "woff");
    for (const char* left : {".hidden", ".git/config", "empty.txt"}) {
        EXPECT_FALSE(bundle.fileExists(left)) << left;
    }
    // Folders that hold a file, not their empty parents.
    EXPECT_TRUE(bundle.directoryExists("data"));
    EXPECT_TRUE(bundle.directoryExists("fonts/deep"));
    // fonts holds only a folder and no file, so it gets no folder row.
    EXPECT_FALSE(bundle.directoryExists("fonts"));

    auto filemap = nlohmann::ordered_json::parse(*bundle.data(std::string(BundlePacker::fileListName)));
    EXPECT_EQ(filemap["ts"], 1700000000);
    std::vector<std::string> paths;
    for (const auto& file : filemap["files"]) {
        paths.push_back(file["path"]);
        auto bytes = *bundle.data(file["path"].get<std::string>());
        // Each entry's md5 and size are checked against the bytes read back from the bundle, so
        // they describe the stored content.
        EXPECT_EQ(file["md5"], hashedKey(bytes));
        EXPECT_EQ(file["size"], bytes.size());
        EXPECT_GT(file["ts"].get<std::int64_t>(), 0);
    }
    // Paths come out sorted: data/ before fonts/ before index.html.
    EXPECT_THAT(paths, ElementsAre("data/page.json", "fonts/deep/a.woff", "index.html"));
    // ordered_json keeps insertion order, so the first key read shows the order in which the
    // packer wrote the keys.
    EXPECT_EQ(filemap["files"][0].begin().key(), "path") << "keys keep their declared order";
}

TEST_F(BundlePackerTest, LinksArePackedOnlyWhenTheyStayInsideTheFolder) {
    auto secret = profile.writeFile("outside/secret.txt", "not for the bundle");
    // A relative link that resolves inside the folder is packed with its target's bytes under the
    // link's own path.
    std::filesystem::create_symlink("data/page.json", webapp + "/inside-link.json");
    auto packed = pack();
    ASSERT_TRUE(packed.isOk()) << packed.error().description();
    EXPECT_EQ(*ApplicationBundleStorage(output).data(std::string("inside-link.json")), R"({"title":"Page"})");

    for (const auto& [link, target] : std::vector<std::pair<std::string, std::string>>{
             {"/leak.txt", secret}, {"/data/up.txt", "../../outside/secret.txt"}, {"/outfolder", profile.root() + "/outside"}}) {
        std::filesystem::remove(output);
        std::filesystem::create_symlink(target, webapp + link);
        auto refused = pack();
        ASSERT_FALSE(refused.isOk()) << link;
        // The error names the link path relative to the folder, without its leading slash.
        EXPECT_NE(refused.error().description().find(link.substr(1)), std::string::npos)
            << refused.error().description();
        // A refused pack must not leave a partial output file behind.
        EXPECT_FALSE(std::filesystem::exists(output)) << link;
        std::filesystem::remove(webapp + link);
    }
}

TEST_F(BundlePackerTest, TheDatabaseHasVersion1AndNoWriteAheadLog) {
    ASSERT_TRUE(pack().isOk());
    std::vector<std::int64_t> versions;
    std::string journal;
    ApplicationBundleStorage bundle(output);
    bundle.queue().inDatabase([&](DatabaseConnection& connection) {
        auto query = connection.prepare("SELECT * FROM metadata");
        while (query.nextRow()) {
            versions.push_back(query.integer(0));
        }
        auto mode = connection.prepare("PRAGMA journal_mode");
        journal = mode.nextRow() ? mode.text(0) : "";
    });
    EXPECT_THAT(versions, ElementsAre(1));
    // journal_mode delete and no -wal file mean the database is a single self-contained file.
    EXPECT_EQ(journal, "delete");
    EXPECT_FALSE(std::filesystem::exists(output + "-wal"));
}

TEST_F(BundlePackerTest, RepackingReplacesTheOutputAndAFailureKeepsIt) {
    ASSERT_TRUE(pack().isOk());
    std::filesystem::remove(webapp + "/index.html");
    ASSERT_TRUE(pack().isOk());
    {
        ApplicationBundleStorage bundle(output);
        EXPECT_FALSE(bundle.fileExists("index.html"));
    }
    // A file with the reserved file map name makes packing fail, and the earlier bundle stays in
    // place.
    profile.writeFile("webapp/rdw-filemap.json", "{}");
    auto refused = pack();
    ASSERT_FALSE(refused.isOk());
    EXPECT_THAT(refused.error().description(), testing::HasSubstr("rdw-filemap.json"));
    EXPECT_TRUE(std::filesystem::exists(output));
    // A missing source folder also fails. Afterwards out holds only bundle.db, so no temporary
    // files remain.
    EXPECT_FALSE(BundlePacker::pack({profile.root() + "/nowhere", output, schemaScript(), {}}).isOk());
    std::vector<std::string> leftOver;
    for (const auto& entry : std::filesystem::directory_iterator(profile.root() + "/out")) {
        leftOver.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(leftOver, ElementsAre("bundle.db"));
}

} // namespace
} // namespace zeb::test
