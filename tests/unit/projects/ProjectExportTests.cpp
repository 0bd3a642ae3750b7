/*
 * Tests ProjectManager exports through the ProjectTest fixture. Each archive is read back with
 * Python's zipfile and compared entry by entry, in order, by name, compression method and hex
 * bytes. Standard exports are checked for entry order, for "/" in picture identifiers becoming
 * "%2F", for one deduplicated resolver request and for a deflated mimetype entry beside stored
 * contents. Failure cases check that the previous archive survives and that no copies stay in
 * cache/tmp. Kelvo exports are checked for the project file and folder without links, and for
 * refusing project ids that are not a plain name.
 */
#include "ProjectTest.h"

#include <nlohmann/json.hpp>

namespace zeb::test {
namespace {

namespace fs = std::filesystem;

// Zip compression method numbers as zipfile reports them: 0 is stored and 8 is deflate.
constexpr int kStored = 0;
constexpr int kDeflated = 8;

// Builds the same [name, method, hex bytes] triple that pythonListing prints for each entry.
nlohmann::json entry(const std::string& name, int method, const std::string& bytes) {
    return nlohmann::json::array({name, method, hex(bytes)});
}

class ProjectExportTest : public ProjectTest {};

TEST_F(ProjectExportTest, StandardArchiveHasFixedOrderCompressionPerEntryAndExactTexts) {
    addPicture("b/one", "bytes of b/one");
    // A literal "%" in an identifier stays as it is in the entry name ("PROJECT/IMAGES/a%x"),
    // while the "/" in "b/one" becomes "%2F".
    addPicture("a%x", std::string(70000, 'a'));
    resolver->pictures["fileless"] = std::make_shared<FilelessPicture>("fileless", "fileless bytes");
    fs::create_directories(path("out"));
    std::string project = "{\"title\": \"Über\",\n \"pages\": []}";
    std::string meta = "{ \"v\" : 1 }";
    // The identifier list repeats "a%x" and names "unknown", which the resolver does not have. The
    // title "../../.." appears in no entry, and the archive still lands at the given destination.
    auto outcome = exportProject({project, meta, {"b/one", "a%x", "unknown", "fileless", "a%x"}, "../../.."},
                                 path("out/one.prj"));
    ASSERT_EQ(std::get<std::string>(outcome), path("out/one.prj"));

    // Images follow the fixed header entries sorted by name. "unknown" is left out without failing
    // the export, and the 70000 repeated bytes are stored, not deflated.
    EXPECT_EQ(nlohmann::json::parse(pythonListing(path("out/one.prj"))),
              nlohmann::json::array({
                  entry("mimetype", kDeflated, "application/zeb-project+zip"),
                  entry("META-INF/file-version", kStored, "1.0.0.0"),
                  entry("META-INF/metadata.json", kStored, meta),
                  entry("PROJECT/projectDescriptor.json", kStored, project),
                  entry("PROJECT/IMAGES/a%x", kStored, std::string(70000, 'a')),
                  entry("PROJECT/IMAGES/b%2Fone", kStored, "bytes of b/one"),
                  entry("PROJECT/IMAGES/fileless", kStored, "fileless bytes"),
              }));
    // The first resolver request is one set, so it holds the duplicate only once and still
    // includes "unknown".
    EXPECT_EQ(resolver->asked.front(), (std::set<std::string>{"a%x", "b/one", "fileless", "unknown"}));
    EXPECT_TRUE(filesBelow(path("cache/tmp")).empty()) << "no copies are left behind";
    EXPECT_EQ(filesBelow(path("out")), std::set<std::string>{"one.prj"});
}

// Even with no pictures the archive holds a deflated, empty "PROJECT/IMAGES/.DS_Store", so the
// picture folder exists when it is unpacked.
TEST_F(ProjectExportTest, ProjectWithoutPicturesKeepsItsEmptyPictureFolder) {
    auto outcome = exportProject({"{}", "{}", {}, "Title"}, path("empty.prj"));
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    EXPECT_EQ(nlohmann::json::parse(pythonListing(path("empty.prj"))),
              nlohmann::json::array({
                  entry("mimetype", kDeflated, "application/zeb-project+zip"),
                  entry("META-INF/file-version", kStored, "1.0.0.0"),
                  entry("META-INF/metadata.json", kStored, "{}"),
                  entry("PROJECT/projectDescriptor.json", kStored, "{}"),
                  entry("PROJECT/IMAGES/.DS_Store", kDeflated, ""),
              }));
}

// A first good export replaces the old text. A second export, where one picture's copy reports
// failure, must leave that first archive byte for byte and clear cache/tmp.
TEST_F(ProjectExportTest, ArchiveIsReplacedOnlyByACompleteExport) {
    auto destination = profile.writeFile("kept.prj", "the previous archive");
    addPicture("good", "good bytes");
    ASSERT_TRUE(std::holds_alternative<std::string>(exportProject({"{}", "{}", {"good"}, "T"}, destination)));
    auto previous = FileContents::read(destination);
    ASSERT_NE(previous, "the previous archive");

    // copies set to false makes this picture's copy complete with false without writing anything.
    resolver->pictures["broken"] = std::make_shared<FilelessPicture>("broken", "", false);
    auto failed = exportProject({"{}", "{}", {"good", "broken"}, "T"}, destination);
    ASSERT_TRUE(std::holds_alternative<ProjectError>(failed));
    EXPECT_EQ(std::get<ProjectError>(failed).message, "Could not write all images");
    EXPECT_EQ(std::get<ProjectError>(failed).code, GeneralError::io);
    EXPECT_EQ(FileContents::read(destination), previous);
    EXPECT_TRUE(filesBelow(path("cache/tmp")).empty());

    // A destination that cannot be written fails, and says so.
    auto unwritable = exportProject({"{}", "{}", {"good"}, "T"}, path("no/such/folder/x.prj"));
    ASSERT_TRUE(std::holds_alternative<ProjectError>(unwritable));
    EXPECT_EQ(std::get<ProjectError>(unwritable).code, GeneralError::io);
}

// Builds the project JSON and folder under the load/save folder, with an empty subfolder and links
// to a file and a folder outside it. The listing must hold the files in sorted order, a
// ".DS_Store" placeholder for the empty folder, and neither link.
TEST_F(ProjectExportTest, KelvoArchiveHoldsTheProjectFileAndFolderButNoLinks) {
    const std::string id = "3f2a9c1e-77aa-4b1c-9d2e-0123456789ab";
    profile.writeFile("Pictures/Zeb/" + id + ".json", "{\"id\":\"" + id + "\"}");
    profile.writeFile("Pictures/Zeb/" + id + "/pages/1.json", "page");
    profile.writeFile("Pictures/Zeb/" + id + "/a.txt", "a");
    fs::create_directories(loadSaveFolder + "/" + id + "/sub/empty");
    profile.writeFile("secret/key", "secret");
    fs::create_symlink(path("secret/key"), loadSaveFolder + "/" + id + "/link");
    fs::create_directory_symlink(path("secret"), loadSaveFolder + "/" + id + "/linked-folder");

    auto outcome = exportKelvo(id, path("kelvo.prj"));
    ASSERT_EQ(std::get<std::string>(outcome), path("kelvo.prj"));
    EXPECT_EQ(nlohmann::json::parse(pythonListing(path("kelvo.prj"))),
              nlohmann::json::array({
                  entry("mimetype", kDeflated, "application/zeb-kelvo-project+zip"),
                  entry("META-INF/file-version", kStored, "1.0.0.0"),
                  entry("META-INF/project-id", kStored, id),
                  entry("PROJECT/" + id + ".json", kStored, "{\"id\":\"" + id + "\"}"),
                  entry("PROJECT/" + id + "/a.txt", kStored, "a"),
                  entry("PROJECT/" + id + "/pages/1.json", kStored, "page"),
                  entry("PROJECT/" + id + "/sub/empty/.DS_Store", kDeflated, ""),
              }));
}

// The files written first make each refused id point at something real if it were joined to the
// load/save folder ("../secret" and "../../.ssh"). A refusal therefore cannot come merely from a
// missing file.
TEST_F(ProjectExportTest, KelvoProjectIdsThatAreNoPlainNameAreRefused) {
    profile.writeFile("Pictures/secret.json", "{}");
    profile.writeFile("Pictures/secret/file", "secret");
    profile.writeFile(".ssh.json", "{}");
    profile.writeFile(".ssh/id", "key");
    for (const std::string& id : {std::string(), std::string(".."), std::string("../secret"),
                                  std::string("../../.ssh"), std::string("a/b"), std::string(300, 'a')}) {
        auto outcome = exportKelvo(id, path("refused.prj"));
        ASSERT_TRUE(std::holds_alternative<ProjectError>(outcome)) << id;
        EXPECT_EQ(std::get<ProjectError>(outcome).code, GeneralError::inputInvalid) << id;
        EXPECT_FALSE(fs::exists(path("refused.prj"))) << id;
    }
    // A well-formed id with no project behind it fails with io instead of inputInvalid, and it
    // still creates no archive.
    auto missing = exportKelvo("not-there", path("missing.prj"));
    ASSERT_TRUE(std::holds_alternative<ProjectError>(missing));
    EXPECT_EQ(std::get<ProjectError>(missing).code, GeneralError::io);
    EXPECT_FALSE(fs::exists(path("missing.prj")));
}

} // namespace
} // namespace zeb::test
