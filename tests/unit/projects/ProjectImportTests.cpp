/*
 * Tests ProjectManager imports. Archives are built from entry lists with makeZip and passed to
 * importArchive, then the answer and the files under the profile are checked. Standard archives
 * retain their pictures in the owner's context under new identifiers and return a map from old to
 * new ids. Kelvo archives are written to the load/save folder under a fresh lowercase UUID, with
 * every occurrence of the old id replaced in the project JSON. Failure cases check the error code,
 * an exact message where one is given, that no file lands outside the allowed folders, and that
 * partial work and leftovers of earlier imports are removed.
 */
#include "ProjectTest.h"

#include "core/AppDirectories.h"
#include "core/files/Hashing.h"

#include <glib.h>
#include <sys/mount.h>

#include <nlohmann/json.hpp>

namespace zeb::test {
namespace {

namespace fs = std::filesystem;

// Returns the SHA-256 of the bytes as the hex string GLib allocates, copying it before the g_free.
// Comparing digests keeps the failure output short for the 300000-byte picture below.
std::string sha256(const std::string& bytes) {
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                                bytes.size());
    std::string text = digest;
    g_free(digest);
    return text;
}

class ProjectImportTest : public ProjectTest {
protected:
    // Entry 0 is the mimetype and entry 3 the project descriptor, and tests change them by these
    // indices. The default version ends in a newline and is still accepted. "A%2FB" reads back as
    // the identifier "A/B".
    ZipEntries standardEntries(const std::string& version = "1.0.0.0\n") {
        return {{"mimetype", "application/zeb-project+zip"},
                {"META-INF/file-version", version},
                {"META-INF/metadata.json", "{\"m\":1}"},
                {"PROJECT/projectDescriptor.json", "{\"p\":\"A/B\"}"},
                {"PROJECT/IMAGES/A%2FB", "picture A/B"},
                {"PROJECT/IMAGES/plain", "picture plain"}};
    }
    // Entry 2 is the project-id and entry 3 the project JSON, and the last entry is the only file
    // inside the project folder.
    ZipEntries kelvoEntries(const std::string& id) {
        return {{"mimetype", "application/zeb-kelvo-project+zip"},
                {"META-INF/file-version", "1.0.0.0"},
                {"META-INF/project-id", id},
                {"PROJECT/" + id + ".json", "{\"id\":\"" + id + "\"}"},
                {"PROJECT/" + id + "/a.txt", "a"}};
    }
    // The picture index is given relative to the profile root so it can be matched against the
    // relative paths from regularFilesBelow. It is initialised after the ProjectTest base, so
    // profile already exists.
    const std::string pictureIndex =
        fs::relative(AppDirectories::temporary() + "/picture-facts.sqlite", profile.root()).string();

    // A good Kelvo archive whose project-id entry says otherwise.
    ZipEntries withProjectId(const std::string& id) {
        // Entry names and JSON keep "abc", so only the project-id entry disagrees. The refusals
        // below must therefore come from checking that entry.
        auto entries = kelvoEntries("abc");
        entries[2].second = id;
        return entries;
    }
    // Files written anywhere but the owner's context, the load/save folder and the picture index
    // of the cache folder.
    std::set<std::string> strayFiles(const std::set<std::string>& before) {
        // Counts only regular files, so folders made by an import are not counted as stray.
        std::set<std::string> stray;
        for (const auto& file : regularFilesBelow(profile.root())) {
            if (!before.count(file) && !file.starts_with("Retained Images/owner/") &&
                !file.starts_with("Pictures/Zeb/") && !file.starts_with(pictureIndex)) {
                stray.insert(file);
            }
        }
        return stray;
    }
};

TEST_F(ProjectImportTest, EveryArchiveGetsItsAnswerAndNothingLandsOutsideItsTarget) {
    struct Case {
        std::string label;
        std::string archive;
        std::optional<GeneralError> code; // none: imported
        std::string message = {};
    };
    fs::create_directories(path("archives"));
    // Writes each archive under "archives/", which exists before the loop, and returns its path.
    auto made = [&](const std::string& name, const ZipEntries& entries) { return makeZip(path("archives/" + name), entries); };
    auto invalidText = standardEntries();
    // Bytes that are not valid UTF-8 inside the project descriptor must be refused with io.
    invalidText[3].second = "{\"p\":\"\xff\xfe\"}";
    auto traversal = standardEntries();
    traversal.emplace_back("PROJECT/IMAGES/../../../../evil", "x");
    auto absolute = standardEntries();
    // path("evil") is absolute, so this entry's name is an absolute path. The checks after the
    // loop confirm nothing was written there.
    absolute.emplace_back(path("evil"), "x");
    auto unknownType = standardEntries();
    unknownType[0].second = "application/zip";
    // Compare "climbing id", whose entries are sound and whose project-id climbs (inputInvalid),
    // with "climbing entries", whose names climb too and fail in unzipping (io, "Unzip error").
    std::vector<Case> cases{
        {"good standard", made("good.prj", standardEntries()), std::nullopt},
        {"good Kelvo", made("kelvo.prj", kelvoEntries("abc")), std::nullopt},
        {"version 2.0", made("v2.prj", standardEntries("2.0")), GeneralError::versionMismatch, "Version mismatch: 2.0"},
        {"unknown mimetype", made("type.prj", unknownType), GeneralError::io},
        {"not a zip", profile.writeFile("archives/text.prj", "just text"), GeneralError::io, "Unzip error"},
        {"parent entry", made("parent.prj", traversal), GeneralError::io, "Unzip error"},
        {"absolute entry", made("absolute.prj", absolute), GeneralError::io, "Unzip error"},
        {"link entry", makeZipWithLink(path("archives/link.prj"), "PROJECT/IMAGES/x", path("secret")),
         GeneralError::io, "Unzip error"},
        {"empty id", made("id-empty.prj", withProjectId("")), GeneralError::inputInvalid},
        {"dot-dot id", made("id-dots.prj", withProjectId("..")), GeneralError::inputInvalid},
        {"climbing id", made("id-climb.prj", withProjectId("../../x")), GeneralError::inputInvalid},
        {"climbing entries", made("entries-climb.prj", kelvoEntries("../../x")), GeneralError::io, "Unzip error"},
        {"300-byte id", made("id-long.prj", kelvoEntries(std::string(300, 'a'))), GeneralError::inputInvalid},
        {"invalid UTF-8", made("utf8.prj", invalidText), GeneralError::io},
    };
    for (const auto& test : cases) {
        // Taken before each case, so only files this import wrote can count as stray.
        auto before = regularFilesBelow(profile.root());
        auto outcome = importArchive(test.archive);
        EXPECT_TRUE(strayFiles(before).empty()) << test.label;
        if (!test.code) {
            EXPECT_TRUE(std::holds_alternative<ProjectImportResponse>(outcome)) << test.label;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<ProjectError>(outcome)) << test.label;
        const auto& error = std::get<ProjectError>(outcome);
        EXPECT_EQ(error.code, *test.code) << test.label << ": " << error.message;
        // Cases with an empty message check only the code.
        if (!test.message.empty()) {
            EXPECT_EQ(error.message, test.message) << test.label;
        }
    }
    // Neither the absolute entry's target nor the place the "../" entry climbs to may exist.
    EXPECT_FALSE(fs::exists(path("evil")));
    EXPECT_FALSE(fs::exists(profile.root() + "/../evil"));
}

// The title comes from the archive's file name without ".prj". A standard archive reports an empty
// project type, and each picture lands at hashedKey of its new id under the owner's context.
TEST_F(ProjectImportTest, StandardImportRetainsPicturesUnderNewIdentifiers) {
    auto archive = makeZip(path("My Book.prj"), standardEntries());
    auto outcome = importArchive(archive);
    ASSERT_TRUE(std::holds_alternative<ProjectImportResponse>(outcome));
    const auto& response = std::get<ProjectImportResponse>(outcome);
    EXPECT_EQ(response.title, "My Book");
    EXPECT_EQ(response.projectJson, "{\"p\":\"A/B\"}");
    EXPECT_EQ(response.metaJson, "{\"m\":1}");
    EXPECT_EQ(response.projectType, "");
    ASSERT_EQ(response.pictureIdMap.size(), 2u);
    ASSERT_EQ(response.pictureItems.size(), 2u);
    const auto& newId = response.pictureIdMap.at("A/B");
    EXPECT_EQ(response.pictureItems[0]["id"], newId) << "in the order they were made";
    EXPECT_EQ(FileContents::read(store->imageURL(newId).value_or("")), "picture A/B");
    EXPECT_EQ(store->imageURL(newId), path("Retained Images/owner/" + hashedKey(newId)));

    // The encoded response must have exactly six top-level keys, counted by iterating the parsed
    // object.
    auto json = nlohmann::json::parse(encodeValue(response));
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys.size(), 6u);
}

// The identifiers hold a '+' and '/', 300 characters, and a literal "%2F". A fileless picture is
// added to the resolver and to the expected bytes. Since export leaves '%' alone and import
// decodes "%2F", "%2F literal" comes back as "/ literal".
TEST_F(ProjectImportTest, ExportThenImportGivesIdenticalPictures) {
    std::map<std::string, std::string> bytes{{"folder+/home/u/a.jpg", std::string(300000, 'x') + "end"},
                                             {std::string(300, 'l'), "long identifier"},
                                             {"%2F literal", "percent"}};
    for (const auto& [id, content] : bytes) {
        addPicture(id, content);
    }
    resolver->pictures["fileless"] = std::make_shared<FilelessPicture>("fileless", "fileless bytes");
    bytes["fileless"] = "fileless bytes";
    std::vector<std::string> ids;
    for (const auto& [id, content] : bytes) {
        ids.push_back(id);
    }
    ASSERT_TRUE(std::holds_alternative<std::string>(exportProject({"{}", "{}", ids, "T"}, path("round.prj"))));
    auto outcome = importArchive(path("round.prj"));
    ASSERT_TRUE(std::holds_alternative<ProjectImportResponse>(outcome));
    const auto& map = std::get<ProjectImportResponse>(outcome).pictureIdMap;
    for (const auto& [id, content] : bytes) {
        if (id == "%2F literal") {
            continue; // "%2F" reads back as "/": the format cannot tell them apart
        }
        ASSERT_TRUE(map.count(id)) << id;
        // Reads each retained copy through its new id and compares digests, so the 300003-byte
        // picture is checked in full.
        EXPECT_EQ(sha256(FileContents::read(*store->imageURL(map.at(id))).value_or("")), sha256(content)) << id;
    }
    EXPECT_TRUE(map.count("/ literal"));
}

// All three occurrences of "abc" in the JSON must become the new id. The ".DS_Store" placeholder
// must yield the empty folder without being written itself, which makes four paths in all.
TEST_F(ProjectImportTest, KelvoImportReplacesTheIdAndWritesTheProjectUnderANewId) {
    auto entries = kelvoEntries("abc");
    entries[3].second = "{\"id\":\"abc\",\"other\":\"abc\",\"x\":[\"abc\"]}";
    entries.emplace_back("PROJECT/abc/empty/.DS_Store", "");
    auto outcome = importArchive(makeZip(path("k.prj"), entries));
    ASSERT_TRUE(std::holds_alternative<ProjectImportResponse>(outcome));
    EXPECT_EQ(std::get<ProjectImportResponse>(outcome).projectType, "kelvo");
    auto files = filesBelow(loadSaveFolder);
    ASSERT_EQ(files.size(), 4u) << "json, folder, a.txt, empty folder";
    // The new id is the stem of the only ".json" path in the load/save folder.
    std::string newId = fs::path(*std::find_if(files.begin(), files.end(),
                                               [](const auto& f) { return f.ends_with(".json"); }))
                            .stem();
    EXPECT_TRUE(g_uuid_string_is_valid(newId.c_str()));
    // Compares the id with a lowercased copy of itself, so any uppercase letter fails.
    EXPECT_EQ(newId, [&] { auto lower = newId; for (auto& c : lower) c = static_cast<char>(std::tolower(c)); return lower; }());
    EXPECT_EQ(FileContents::read(loadSaveFolder + "/" + newId + ".json"),
              "{\"id\":\"" + newId + "\",\"other\":\"" + newId + "\",\"x\":[\"" + newId + "\"]}");
    EXPECT_EQ(FileContents::read(loadSaveFolder + "/" + newId + "/a.txt"), "a");
    EXPECT_TRUE(fs::is_directory(loadSaveFolder + "/" + newId + "/empty"));
}

TEST_F(ProjectImportTest, FailedKelvoImportLeavesNothingHalfMade) {
    auto damaging = kelvoEntries("1");
    damaging[3].second = "{\"n\":1}"; // replacing "1" would break the number
    // Dropping the last entry removes "PROJECT/abc/a.txt", the only thing inside the project
    // folder, so the archive has no project folder.
    auto noFolder = kelvoEntries("abc");
    noFolder.pop_back();
    for (const auto& entries : {damaging, noFolder}) {
        auto outcome = importArchive(makeZip(path("bad.prj"), entries));
        ASSERT_TRUE(std::holds_alternative<ProjectError>(outcome));
        EXPECT_EQ(std::get<ProjectError>(outcome).code, GeneralError::io);
        EXPECT_TRUE(filesBelow(loadSaveFolder).empty());
    }
}

// A leftover ".import-" folder must be removed. A link with such a name must be removed without
// following it, so the folder it points at keeps its file.
TEST_F(ProjectImportTest, AnImportRemovesWhatAnInterruptedImportLeft) {
    fs::create_directories(loadSaveFolder + "/.import-0000");
    ASSERT_TRUE(FileContents::writeAtomically(loadSaveFolder + "/.import-0000/a.txt", "half made"));
    // A link with that name goes, and what it points at stays.
    fs::create_directories(path("elsewhere"));
    ASSERT_TRUE(FileContents::writeAtomically(path("elsewhere/kept.txt"), "kept"));
    fs::create_directory_symlink(path("elsewhere"), loadSaveFolder + "/.import-link");
    auto outcome = importArchive(makeZip(path("k.prj"), kelvoEntries("abc")));
    ASSERT_TRUE(std::holds_alternative<ProjectImportResponse>(outcome));
    EXPECT_FALSE(fs::exists(loadSaveFolder + "/.import-0000"));
    EXPECT_FALSE(fs::is_symlink(loadSaveFolder + "/.import-link"));
    EXPECT_EQ(FileContents::read(path("elsewhere/kept.txt")), "kept");
    // Only the new project remains: its JSON, its folder and a.txt.
    EXPECT_EQ(filesBelow(loadSaveFolder).size(), 3u) << "json, folder, a.txt";
}

TEST_F(ProjectImportTest, ArchiveTooLargeForTheDiskIsRefusedBeforeWriting) {
    auto disk = path("Retained Images");
    fs::create_directories(disk);
    // Puts a 96 MiB tmpfs over the retained store's folder. Without the privilege to mount, the
    // test is skipped.
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=96m") != 0) {
        GTEST_SKIP() << "mounting a small disk needs privileges";
    }
    // A shared_ptr holding null still runs its deleter when it goes out of scope, so the unmount
    // happens even when an ASSERT returns early.
    std::shared_ptr<void> unmount(nullptr, [&](void*) { umount(disk.c_str()); });
    auto entries = standardEntries();
    // Each added entry is 20 << 20 = 20971520 zero bytes, 41943040 for the pair. The test expects
    // a refusal with io and no regular file in the store.
    entries.emplace_back("PROJECT/IMAGES/big1", std::string(20 << 20, '\0'));
    entries.emplace_back("PROJECT/IMAGES/big2", std::string(20 << 20, '\0'));
    auto outcome = importArchive(makeZip(path("big.prj"), entries));
    ASSERT_TRUE(std::holds_alternative<ProjectError>(outcome));
    EXPECT_EQ(std::get<ProjectError>(outcome).code, GeneralError::io);
    EXPECT_TRUE(regularFilesBelow(disk).empty());
}

} // namespace
} // namespace zeb::test
