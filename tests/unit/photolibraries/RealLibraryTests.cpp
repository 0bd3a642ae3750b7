/*
 * Runs the photo-library readers against copies of databases that real photo managers wrote,
 * installed into a fresh home for each test. listedNames drives an ItemsSlicer over one folder
 * listing and collects folder and file names. The fixture class installs the library and pins its
 * clock one day after the newest import. It also indexes the facts file by file name. Tests cover
 * the root folders, every photo's album membership, rendered sizes after turns and crops, the
 * recent album following the clock, and a second manager's albums and tags.
 */
#include "photolibraries/digikam/DigikamFolder.h"
#include "photolibraries/digikam/DigikamImageSource.h"
#include "photolibraries/digikam/DigikamSettings.h"
#include "photolibraries/shotwell/ShotwellFolder.h"
#include "photolibraries/shotwell/ShotwellImage.h"
#include "photolibraries/shotwell/ShotwellImageSource.h"
#include "pictures/render/ImageRenderer.h"

#include "LibraryFixtures.h"
#include "RealLibraries.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace zeb {
namespace {

using test::RealLibraries;

// Names of what a listing gave: folders by name, pictures by file name.
std::vector<std::string> listedNames(const std::function<void(ItemsSlicer&)>& list) {
    std::vector<std::string> names;
    ItemsSlicer slicer(
        ImageFolder::maxSlizeSize,
        [&names](const ImageItemsResponse& slice) {
            // A failed slice fails the test but its items are still collected.
            EXPECT_FALSE(slice.failure);
            for (const auto& item : slice.items) {
                if (auto* folder = std::get_if<std::shared_ptr<ImageFolder>>(&item)) {
                    names.push_back((*folder)->name().value_or("?"));
                } else {
                    // Pictures are named by the last component of their URL path.
                    names.push_back(fs::path(*std::get<std::shared_ptr<Image>>(item)->url()).filename());
                }
            }
        },
        [] { return false; });
    list(slicer);
    slicer.finish();
    return names;
}

// Opens the database read-only and answers the largest time_created in PhotoTable.
std::int64_t newestImport(const std::string& database) {
    sqlite3* connection = nullptr;
    sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, "SELECT max(time_created) FROM PhotoTable", -1, &statement, nullptr);
    sqlite3_step(statement);
    auto newest = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return newest;
}

class RealShotwellLibrary : public testing::Test {
protected:
    std::vector<std::string> list(const std::string& album) {
        return listedNames([&](ItemsSlicer& slicer) { ShotwellFolder::list(library, *ShotwellAlbum::parse(album), slicer); });
    }
    std::shared_ptr<Image> picture(const std::string& file) {
        auto id = facts.at(file).at("db").at("id").get<std::int64_t>();
        auto found = library->photo(id);
        return found && *found ? std::make_shared<ShotwellImage>(**found) : nullptr;
    }

    test::TestProfile profile;
    std::string home = profile.root() + "/home";
    std::string database = RealLibraries::installShotwell(home);
    // Pinning now one day after the newest import (24 * 60 * 60 = 86400 seconds) keeps recent
    // imports recent whatever the wall clock says.
    std::int64_t now = newestImport(database) + 24 * 60 * 60;
    // The lambda reads this->now on every call, so a test moves the library's time by assigning to
    // now. This works because now is declared before library.
    std::shared_ptr<ShotwellLibrary> library = std::make_shared<ShotwellLibrary>(database, [this] { return now; });
    // Keys each photo's facts by its "file" value so tests can look one up by name.
    std::map<std::string, nlohmann::json> facts = [] {
        std::map<std::string, nlohmann::json> byFile;
        auto all = RealLibraries::facts("shotwell");
        for (const auto& photo : all.at("photos")) {
            byFile[photo.at("file").get<std::string>()] = photo;
        }
        return byFile;
    }();
};

TEST_F(RealShotwellLibrary, EveryPhotoIsInTheAlbumsShotwellShowsItIn) {
    auto roots = library->rootFolders();
    ASSERT_TRUE(roots) << roots.error().description;
    std::vector<std::string> rootNames;
    for (const auto& folder : *roots) {
        rootNames.push_back(folder.album.text() + "=" + folder.name);
    }
    // Eight roots in all. Only the first four, the sixth and the last are checked by name.
    ASSERT_EQ(rootNames.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(rootNames.begin(), rootNames.begin() + 4),
              (std::vector<std::string>{"all=All Photos", "favourites=Favourites", "hidden=Hidden",
                                        "recent=Last Imported"}));
    EXPECT_EQ(rootNames[5], "event:2=Midsummer Trip");
    EXPECT_EQ(rootNames[7], "tags=Tags");
    EXPECT_EQ(list("tags"), (std::vector<std::string>{"Holiday", "Sunset"}));

    struct Expected {
        const char* file;
        const char* why;
        std::set<std::string> albums;
    };
    // Every photo that counts as in the library appears in all and recent. with adds those two to
    // a photo's own albums. Trashed, offline and rejected photos get neither.
    const std::set<std::string> shown{"all", "recent"};
    auto with = [&shown](std::set<std::string> more) {
        more.insert(shown.begin(), shown.end());
        return more;
    };
    const std::vector<Expected> table{
        {"k01.jpg", "tagged Holiday", with({"event:1", "tag:Holiday"})},
        {"k02.jpg", "five stars", with({"event:1", "favourites"})},
        {"k03-rot6.jpg", "its file turned by EXIF", with({"event:1"})},
        {"k04.jpg", "in Shotwell's trash", {}},
        {"k05.png", "a PNG", with({"event:1"})},
        {"m01.jpg", "offline: its file is gone", {}},
        {"m02.jpg", "rotated in Shotwell", with({"event:2"})},
        {"m03 Pier.jpg", "a space in its name", with({"event:2"})},
        {"m04.jpg", "rejected: hidden everywhere but in Hidden", {"hidden"}},
        {"m05.jpg", "tagged Holiday and Sunset", with({"event:2", "tag:Holiday", "tag:Sunset"})},
        {"n01.jpg", "cropped in Shotwell", with({"event:3"})},
        {"n02.jpg", "flagged", with({"event:3", "favourites"})},
        {"n03.jpg", "nothing", with({"event:3"})},
        {"n04.jpg", "nothing", with({"event:3"})},
    };
    // Tags are written "tag:<name>" in the table but listed through their album text, so each name
    // is mapped to the text the library gave.
    std::map<std::string, std::string> tagAlbums;
    auto tags = library->subfolders(*ShotwellAlbum::parse("tags"));
    ASSERT_TRUE(tags);
    for (const auto& folder : *tags) {
        tagAlbums["tag:" + folder.name] = folder.album.text();
    }
    for (const auto* album : {"all", "favourites", "hidden", "recent", "event:1", "event:2", "event:3", "tag:Holiday",
                              "tag:Sunset"}) {
        // Albums that are not tags are listed by their own text.
        auto names = list(tagAlbums.count(album) ? tagAlbums[album] : album);
        std::set<std::string> listed(names.begin(), names.end());
        // A set smaller than the list means a photo was listed twice.
        EXPECT_EQ(listed.size(), names.size()) << album << " lists a photo twice";
        for (const auto& expected : table) {
            // The check runs both ways: a photo must be listed exactly when the table expects it
            // in that album.
            EXPECT_EQ(listed.count(expected.file) > 0, expected.albums.count(album) > 0)
                << expected.file << " (" << expected.why << ") in " << album;
        }
    }
}

TEST_F(RealShotwellLibrary, PhotosShowShotwellsTurnAndCropAndTheirFilesOwnOrientation) {
    struct Case {
        const char* file;
        PixelSize shown;
    };
    // m02 was turned right in Shotwell, n01 cropped to a 49 pixel square (right and bottom
    // inclusive), k03 is turned by its EXIF orientation.
    for (const auto& [file, shown] : std::vector<Case>{{"m02.jpg", {48, 64}}, {"n01.jpg", {49, 49}},
                                                       {"k03-rot6.jpg", {60, 80}}, {"n03.jpg", {48, 64}}}) {
        auto photo = picture(file);
        ASSERT_TRUE(photo) << file;
        EXPECT_EQ(photo->pixelSize(), shown) << file;
        auto rendition = profile.root() + "/" + std::string(file) + ".jpg";
        auto shotwell = std::static_pointer_cast<ShotwellImage>(photo);
        // renderEdited answering nothing means the rendition was written. The edit passed is the
        // one read from the photo's rows.
        ASSERT_FALSE(ImageRenderer::renderEdited(*photo->url(), rendition, false, 400, shotwell->photo().edit));
        auto properties = ImageRenderer::properties(rendition);
        ASSERT_TRUE(properties) << file;
        EXPECT_EQ((PixelSize{properties->width, properties->height}), shown) << file;
    }
    auto exposure = picture("k01.jpg")->exifDate();
    // The exposure read from the rows must match the capture time recorded in the facts file.
    EXPECT_EQ(exposure, facts.at("k01.jpg").at("captureUnix").get<double>());
}

TEST_F(RealShotwellLibrary, LastImportedFollowsTheDateWithoutAnyWrite) {
    auto names = [this] {
        std::set<std::string> albums;
        auto roots = library->rootFolders();
        for (const auto& folder : roots ? *roots : std::vector<ShotwellLibrary::Folder>()) {
            albums.insert(folder.album.text());
        }
        return albums;
    };
    EXPECT_TRUE(names().count("recent"));
    // With now one day after the newest import, 11 photos count as last imported.
    EXPECT_EQ(list("recent").size(), 11u);
    // Moving the clock by recentSeconds, with no database write, empties the album and drops its
    // root folder.
    now += ShotwellLibrary::recentSeconds;
    EXPECT_FALSE(names().count("recent"));
    EXPECT_TRUE(list("recent").empty());
}

TEST(RealDigikamLibrary, AlbumsListWhatDigikamShows) {
    test::TestProfile profile;
    auto home = profile.root() + "/home";
    auto settings = DigikamSettings::read(RealLibraries::installDigikam(home));
    // The configuration must name a SQLite database for the library to be read.
    ASSERT_TRUE(settings && settings->isSQLite());
    DigikamImageSource source(settings->databasePath, std::make_shared<VolumeLocator>());
    auto roots = test::rootsOf(source);
    ASSERT_TRUE(roots) << roots.error().description;
    std::vector<std::string> rootNames;
    for (const auto& folder : *roots) {
        rootNames.push_back(folder->identifier() + "=" + folder->name().value_or(""));
    }
    EXPECT_EQ(rootNames, (std::vector<std::string>{"ZEMediaLibrarySourcePrefix+digikam+root:1=Pictures",
                                                   "ZEMediaLibrarySourcePrefix+digikam+tags=Tags"}));

    auto library = std::make_shared<DigikamLibrary>(settings->databasePath, std::make_shared<VolumeLocator>());
    auto list = [&library](const std::string& group) {
        return listedNames([&](ItemsSlicer& slicer) { DigikamFolder::list(library, *DigikamGroup::parse(group), slicer); });
    };
    // Finds a child folder by name and answers its group text, or an empty string when there is
    // none.
    auto albumOf = [&](const std::string& parent, const std::string& name) {
        auto folders = library->subfolders(*DigikamGroup::parse(parent));
        for (const auto& folder : folders ? *folders : std::vector<DigikamLibrary::Folder>()) {
            if (folder.name == name) {
                return folder.group.text();
            }
        }
        return std::string();
    };
    EXPECT_EQ(list("root:1"), (std::vector<std::string>{"City", "Lake"}));
    auto city = albumOf("root:1", "City");
    // s02 is in digiKam's trash.
    EXPECT_EQ(list(city), (std::vector<std::string>{"Night", "s01.jpg", "s03.jpg"}));
    EXPECT_EQ(list(albumOf(city, "Night")), (std::vector<std::string>{"t01.jpg", "t02.jpg", "t03.jpg"}));
    // Rated, rejected and labelled pictures stay where they are.
    EXPECT_EQ(list(albumOf("root:1", "Lake")),
              (std::vector<std::string>{"r01.jpg", "r02.jpg", "r03-rot6.jpg", "r04.jpg"}));
    // The user's tags and digiKam's People: none of the internal label tags.
    EXPECT_EQ(list("tags"), (std::vector<std::string>{"People", "Places"}));
    auto places = albumOf("tags", "Places");
    EXPECT_EQ(list(places), (std::vector<std::string>{"Lake", "r01.jpg"}));
    EXPECT_EQ(list(albumOf(places, "Lake")), (std::vector<std::string>{"r01.jpg"}));
}

} // namespace
} // namespace zeb
