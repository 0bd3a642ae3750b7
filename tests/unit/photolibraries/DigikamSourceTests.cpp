/*
 * Tests reading a digiKam SQLite library as an image source. A fixture database of album roots,
 * albums, images and tags is written next to real files under a temporary profile, and FakeVolumes
 * stands in for the mapping from volume UUIDs to mount points. The tests cover which roots, albums
 * and tags become folders and what each lists, and how a picture identifier carries file size and
 * modification time so that a changed file stops resolving. They also cover root location
 * resolution, failure on an unknown schema, discovery of Shotwell and digiKam libraries, and
 * reading digikamrc.
 */
#include "photolibraries/digikam/DigikamFolder.h"
#include "photolibraries/digikam/DigikamImage.h"
#include "photolibraries/digikam/DigikamImageSource.h"
#include "photolibraries/digikam/DigikamSettings.h"
#include "photolibraries/PhotoLibraries.h"
#include "photolibraries/shotwell/ShotwellImageSource.h"

#include "LibraryFixtures.h"
#include "support/TestProfile.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <utime.h>

namespace fs = std::filesystem;

namespace zeb {
namespace {

using test::FixtureTable;
using test::FixtureValue;

// Answers mount points from the map alone, so a test mounts a volume by adding its UUID and
// unplugs one by leaving it out.
class FakeVolumes : public VolumeLocator {
public:
    std::map<std::string, std::string> mounted;
    std::optional<std::string> mountPointForUUID(const std::string& uuid) const override {
        auto found = mounted.find(uuid);
        return found == mounted.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
};

// The version is written as the DBVersion setting, so a test can build a schema the source does
// not know. Root 1 is found by its path under pathRoot, root 2 by the UUID ABCD-1234 that SetUp
// mounts, and root 3 by a UUID that is never mounted.
std::vector<FixtureTable> digikamTables(const std::string& pathRoot, int version = 16) {
    using V = std::vector<FixtureValue>;
    auto n = [](std::int64_t value) { return FixtureValue(value); };
    auto t = [](std::string value) { return FixtureValue(std::move(value)); };
    // Row values follow column order. In Images, movie.mp4 has category 2 and removed.jpg has
    // status 3; these are the two rows the listings expect to be skipped. Tag 4 sits under tag 3,
    // the internal tag that tag listings hide.
    return {
        {"Settings", {"keyword TEXT NOT NULL UNIQUE", "value TEXT"}, {V{t("DBVersion"), t(std::to_string(version))}}},
        {"AlbumRoots",
         {"id INTEGER PRIMARY KEY", "label TEXT", "status INTEGER", "type INTEGER", "identifier TEXT",
          "specificPath TEXT"},
         {V{n(1), t("Pictures"), n(0), n(1), t("volumeid:?path=" + pathRoot), t("/")},
          V{n(2), t(""), n(0), n(1), t("volumeid:?uuid=ABCD-1234"), t("/photos/disk")},
          V{n(3), t("Unplugged"), n(0), n(2), t("volumeid:?uuid=gone"), t("/x")}}},
        {"Albums",
         {"id INTEGER PRIMARY KEY", "albumRoot INTEGER", "relativePath TEXT", "date DATE", "caption TEXT",
          "collection TEXT", "icon INTEGER"},
         {V{n(1), n(1), t("/"), nullptr, nullptr, nullptr, nullptr},
          V{n(2), n(1), t("/2020"), nullptr, nullptr, nullptr, nullptr},
          V{n(3), n(1), t("/2020/Trip"), nullptr, nullptr, nullptr, nullptr},
          V{n(4), n(2), t("/"), nullptr, nullptr, nullptr, nullptr}}},
        {"Images",
         {"id INTEGER PRIMARY KEY", "album INTEGER", "name TEXT", "status INTEGER", "category INTEGER",
          "modificationDate DATETIME", "fileSize INTEGER", "uniqueHash TEXT"},
         {V{n(1), n(1), t("top.jpg"), n(1), n(1), nullptr, n(0), nullptr},
          V{n(2), n(2), t("b.jpg"), n(1), n(1), nullptr, n(0), nullptr},
          V{n(3), n(2), t("a.jpg"), n(1), n(1), nullptr, n(0), nullptr},
          V{n(4), n(2), t("movie.mp4"), n(1), n(2), nullptr, n(0), nullptr},
          V{n(5), n(2), t("removed.jpg"), n(3), n(1), nullptr, n(0), nullptr},
          V{n(6), n(3), t("trip.jpg"), n(1), n(1), nullptr, n(0), nullptr},
          V{n(7), n(4), t("disk.jpg"), n(1), n(1), nullptr, n(0), nullptr}}},
        {"Tags", {"id INTEGER PRIMARY KEY", "pid INTEGER", "name TEXT NOT NULL", "icon INTEGER", "iconkde TEXT"},
         {V{n(1), n(0), t("People"), nullptr, nullptr}, V{n(2), n(1), t("Ann"), nullptr, nullptr},
          V{n(3), n(0), t("_Digikam_Internal_Tags_"), nullptr, nullptr},
          V{n(4), n(3), t("Color Label Red"), nullptr, nullptr}}},
        {"ImageTags", {"imageid INTEGER", "tagid INTEGER"},
         {V{n(3), n(1)}, V{n(6), n(2)}, V{n(3), n(4)}}},
    };
}

// Lists one group through an ItemsSlicer and returns, in delivery order, folder names (or "?" for
// a folder without a name) and image file names. When sliceSizes is given, the item count of each
// slice is recorded there too.
std::vector<std::string> listed(const std::shared_ptr<DigikamLibrary>& library, const std::string& group,
                                std::vector<std::size_t>* sliceSizes = nullptr) {
    std::vector<std::string> names;
    ItemsSlicer slicer(
        ImageFolder::maxSlizeSize,
        [&](const ImageItemsResponse& slice) {
            if (sliceSizes) {
                sliceSizes->push_back(slice.items.size());
            }
            for (const auto& item : slice.items) {
                if (auto* folder = std::get_if<std::shared_ptr<ImageFolder>>(&item)) {
                    names.push_back((*folder)->name().value_or("?"));
                } else {
                    names.push_back(fs::path(*std::get<std::shared_ptr<Image>>(item)->url()).filename().string());
                }
            }
        },
        [] { return false; });
    // The result of DigikamGroup::parse is dereferenced unchecked, so group must be a name that
    // parses.
    DigikamFolder::list(library, *DigikamGroup::parse(group), slicer);
    slicer.finish();
    return names;
}

class DigikamSource : public testing::Test {
protected:
    // Creates the files that the fixture's image rows point at, on the Pictures root and on the
    // disk volume, then mounts that volume under ABCD-1234 so root 2 resolves.
    void SetUp() override {
        fs::create_directories(pictures + "/2020/Trip");
        fs::create_directories(disk + "/photos/disk");
        for (const auto* file : {"/top.jpg", "/2020/a.jpg", "/2020/b.jpg", "/2020/Trip/trip.jpg"}) {
            std::ofstream(pictures + file) << "bytes of " << file;
        }
        std::ofstream(disk + "/photos/disk/disk.jpg") << "disk";
        volumes->mounted["ABCD-1234"] = disk;
    }

    // profile is declared first, so it already exists when the path members below are initialised
    // from its root.
    test::TestProfile profile;
    std::string pictures = profile.root() + "/Pictures";
    std::string disk = profile.root() + "/media/disk";
    std::string database = profile.root() + "/digikam4.db";
    std::shared_ptr<FakeVolumes> volumes = std::make_shared<FakeVolumes>();
};

TEST_F(DigikamSource, RootsAlbumsAndUserTagsAreFoldersAndFoldersListTheirOwnPicturesToo) {
    test::writeFixtureDatabase(database, digikamTables(pictures));
    DigikamImageSource source(database, volumes);
    std::vector<std::string> roots;
    auto result = test::rootsOf(source);
    ASSERT_TRUE(result) << result.error().description;
    // Each root is recorded as identifier=name, so one comparison checks both.
    for (const auto& folder : *result) {
        roots.push_back(folder->identifier() + "=" + folder->name().value_or(""));
    }
    // The root on an unplugged volume is left out; a root without label shows its folder name.
    EXPECT_EQ(roots, (std::vector<std::string>{"ZEMediaLibrarySourcePrefix+digikam+root:1=Pictures",
                                                "ZEMediaLibrarySourcePrefix+digikam+root:2=disk",
                                                "ZEMediaLibrarySourcePrefix+digikam+tags=Tags"}));

    auto library = std::make_shared<DigikamLibrary>(database, volumes);
    struct Case {
        std::string group;
        std::vector<std::string> names;
    };
    // Folders come before pictures, and pictures sort by name: album:2 gives a.jpg before b.jpg
    // even though b.jpg has the lower image id. tag:3 is the internal tag and lists nothing.
    for (const auto& [group, names] : std::vector<Case>{
             {"root:1", {"2020", "top.jpg"}},
             {"album:2", {"Trip", "a.jpg", "b.jpg"}}, // no movie, nothing removed
             {"album:3", {"trip.jpg"}},
             {"root:2", {"disk.jpg"}},
             {"tags", {"People"}}, // no internal tags
             {"tag:1", {"Ann", "a.jpg"}},
             {"tag:3", {}},
         }) {
        EXPECT_EQ(listed(library, group), names) << group;
    }
}

TEST_F(DigikamSource, APictureIsRecognisedBySizeAndModificationTime) {
    test::writeFixtureDatabase(database, digikamTables(pictures));
    DigikamImageSource source(database, volumes);
    auto library = std::make_shared<DigikamLibrary>(database, volumes);
    // Picture 3 is a.jpg in album /2020 of root 1.
    auto found = library->picture(3);
    ASSERT_TRUE(found && *found);
    DigikamImage image(**found);
    auto identifier = image.identifier();
    // The identifier must begin with the prefix and the current size of the file on disk, and end
    // with the source name and image id. The part in between is not checked here.
    EXPECT_EQ(identifier.rfind("ZEMediaLibrarySourcePrefix+" + std::to_string(fs::file_size(pictures + "/2020/a.jpg")) + "+", 0), 0u);
    EXPECT_EQ(identifier.substr(identifier.size() - 10), "+digikam+3");

    // A lookup that fails must fail as pictureNotExists, not with some other error.
    auto resolves = [&source](const std::string& identifier) {
        auto image = test::imageOf(source, identifier);
        if (!image) {
            EXPECT_EQ(image.error().code, GeneralError::pictureNotExists);
        }
        return static_cast<bool>(image);
    };
    EXPECT_TRUE(resolves(identifier));
    // Same size, other modification time: another file now.
    utimbuf times{1000, 1000};
    // Only the times change and the size stays the same, so any mismatch can only come from the
    // modification time.
    utime((pictures + "/2020/a.jpg").c_str(), &times);
    EXPECT_FALSE(resolves(identifier));
    EXPECT_FALSE(resolves("ZEMediaLibrarySourcePrefix+1+0.0+digikam+4")) << "a movie";
    // Same shape of identifier, but the source name is not digikam.
    EXPECT_FALSE(resolves("ZEMediaLibrarySourcePrefix+1+0.0+other+3"));
    // The size and time parts are missing.
    EXPECT_FALSE(resolves("ZEMediaLibrarySourcePrefix+digikam+3"));
}

TEST_F(DigikamSource, AnUnknownSchemaVersionIsAnInputOutputFailure) {
    test::writeFixtureDatabase(database, digikamTables(pictures, 99));
    // Building the source does not fail; the schema version only counts once roots are asked for.
    DigikamImageSource source(database, volumes);
    auto result = test::rootsOf(source);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, GeneralError::io);
}

TEST(DigikamRootLocation, IdentifiersResolveByPathOrByTheVolumesUUID) {
    FakeVolumes volumes;
    volumes.mounted["ABCD-1234"] = "/media/usb";
    volumes.mounted["root-fs"] = "/";
    struct Case {
        std::string identifier;
        std::string specificPath;
        std::optional<std::string> location;
    };
    // A path identifier is percent-decoded and used as it stands when specificPath is "/". A UUID
    // appends specificPath to the mount point, so the volume mounted at / yields specificPath
    // itself, and query parts after the uuid do not stop it. An unmounted UUID or an unknown
    // scheme gives no location, and a network share uses its mountpath.
    for (const auto& [identifier, specificPath, location] : std::vector<Case>{
             {"volumeid:?path=%2Fhome%2Fann%2FPictures", "/", "/home/ann/Pictures"},
             {"volumeid:?uuid=ABCD-1234", "/photos", "/media/usb/photos"},
             {"volumeid:?uuid=root-fs&fileuuid=x", "/home/ann/Pictures", "/home/ann/Pictures"},
             {"volumeid:?uuid=missing", "/photos", std::nullopt},
             {"networkshareid:?mountpath=/mnt/share", "/", "/mnt/share"},
             {"something else", "/", std::nullopt},
         }) {
        EXPECT_EQ(DigikamLibrary::rootLocation(identifier, specificPath, volumes), location) << identifier;
    }
}

TEST(PhotoLibraryDiscovery, EachLibraryPresentIsOneSourceAndAMySqlSetUpIsUnavailable) {
    test::TestProfile profile;
    PhotoLibraries::Locations locations{profile.root() + "/data", profile.root() + "/config", profile.root() + "/home"};
    // With none of the databases present under data, config or home, no source is reported.
    EXPECT_TRUE(PhotoLibraries::presentSources(locations).empty());

    // A Shotwell database under the Flatpak data folder of home becomes the only source, with the
    // photo-kit prefix.
    auto shotwell = profile.writeFile("home/.var/app/org.gnome.Shotwell/data/shotwell/data/photo.db", "");
    auto sources = PhotoLibraries::presentSources(locations);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].prefix, "ZEPhotoKitSourcePrefix");
    EXPECT_EQ(std::dynamic_pointer_cast<ShotwellImageSource>(sources[0].source)->databasePath(), shotwell);
    // Once a database also exists under the data location, that one is used instead.
    auto native = profile.writeFile("data/shotwell/data/photo.db", "");
    EXPECT_EQ(std::dynamic_pointer_cast<ShotwellImageSource>(PhotoLibraries::presentSources(locations)[0].source)->databasePath(),
              native);

    profile.writeFile("library/digikam4.db", "");
    // The digiKam database is found through the folder in Database Name. The groups before
    // [Database Settings], including a header with two bracket pairs, must not disturb the reader.
    profile.writeFile("config/digikamrc", "[General]\nx=1\n[MainWindow][Toolbar mainToolBar]\nIconSize=22\n"
                                          "[Database Settings]\nDatabase Type=QSQLITE\nDatabase Name=" +
                                              profile.root() + "/library/\n");
    sources = PhotoLibraries::presentSources(locations);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[1].prefix, "ZEMediaLibrarySourcePrefix");
    EXPECT_TRUE(std::dynamic_pointer_cast<DigikamImageSource>(sources[1].source));

    // A MySQL setting still yields a digiKam source, but that source fails its first read with an
    // I/O error.
    profile.writeFile("config/digikamrc", "[Database Settings]\nDatabase Type=QMYSQL\nDatabase Name=digikam\n");
    sources = PhotoLibraries::presentSources(locations);
    ASSERT_EQ(sources.size(), 2u);
    auto result = test::rootsOf(*sources[1].source);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, GeneralError::io);
}

TEST(DigikamSettingsFile, TheDatabaseFolderIsReadFromItsGroupWithHomeExpanded) {
    test::TestProfile profile;
    // Only [Database Settings] counts. The [$e] marker has $HOME expanded, and digikam4.db is
    // appended to the folder; a file without that group reads as nothing.
    auto path = profile.writeFile("digikamrc", "[Album Settings]\nDatabase Name=/wrong\n[Database Settings]\n"
                                               "Database Name[$e]=$HOME/Pictures\nDatabase Type=QSQLITE\n");
    auto settings = DigikamSettings::read(path);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isSQLite());
    EXPECT_EQ(settings->databasePath, std::string(g_get_home_dir()) + "/Pictures/digikam4.db");
    EXPECT_FALSE(DigikamSettings::read(profile.writeFile("other", "[General]\n")));
}

} // namespace
} // namespace zeb
