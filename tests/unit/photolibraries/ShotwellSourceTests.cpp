/*
 * Tests the photo-manager library reader against databases that ShotwellFixture builds in each
 * test's profile folder. listAlbum feeds one album listing through an ItemsSlicer and records each
 * slice's size and each item's folder name or photo row id. rootNames and failureOfRoot wrap the
 * source's root listing. Tests cover the root albums, slicing and order within an event, tag
 * nesting, how a photo's values, file and crop come from its rows, saved date searches at the
 * integer limits, edited renditions, an old schema, unknown identifiers, and the error codes for
 * unusable files.
 */
#include "photolibraries/shotwell/ShotwellFolder.h"
#include "photolibraries/shotwell/ShotwellImage.h"
#include "photolibraries/shotwell/ShotwellImageSource.h"
#include "photolibraries/shotwell/ShotwellSchema.h"
#include "pictures/render/ImageRenderer.h"

#include "LibraryFixtures.h"
#include "PictureFixtures.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <numeric>
#include <tuple>
#include <filesystem>
#include <fstream>

namespace zeb {
namespace {

using test::FixtureTable;
using test::ShotwellFixture;
using test::ShotwellRow;

struct Listing {
    std::vector<std::string> names; // folder names and picture ids (row id) in order
    // One entry per slice delivered, in order.
    std::vector<std::size_t> sliceSizes;
    std::vector<ImageItem> items;
};

Listing listAlbum(const std::shared_ptr<ShotwellLibrary>& library, const std::string& album) {
    Listing listing;
    ItemsSlicer slicer(
        ImageFolder::maxSlizeSize,
        [&listing](const ImageItemsResponse& slice) {
            listing.sliceSizes.push_back(slice.items.size());
            for (const auto& item : slice.items) {
                listing.items.push_back(item);
                if (auto* folder = std::get_if<std::shared_ptr<ImageFolder>>(&item)) {
                    listing.names.push_back((*folder)->name().value_or("?"));
                } else {
                    auto* image = std::get_if<std::shared_ptr<Image>>(&item);
                    // Every image in these listings is expected to be a ShotwellImage; the cast is
                    // unchecked.
                    listing.names.push_back(
                        std::to_string(std::static_pointer_cast<ShotwellImage>(*image)->photo().id));
                }
            }
        },
        [] { return false; });
    ShotwellFolder::list(library, *ShotwellAlbum::parse(album), slicer);
    slicer.finish();
    return listing;
}

std::vector<std::string> rootNames(ShotwellImageSource& source) {
    std::vector<std::string> names;
    auto result = test::rootsOf(source);
    EXPECT_TRUE(result) << result.error().description;
    // On failure no names are collected, so the test goes on after recording the failure.
    for (const auto& folder : result ? *result : std::vector<std::shared_ptr<ImageFolder>>()) {
        names.push_back(folder->identifier() + "=" + folder->name().value_or(""));
    }
    return names;
}

PictureError failureOfRoot(ShotwellImageSource& source) {
    auto result = test::rootsOf(source);
    EXPECT_FALSE(result);
    // Answers a default error when the root listing unexpectedly succeeded; that case has already
    // failed above.
    return result ? PictureError{} : result.error();
}

// Search 1 matches titles containing "beach", which photo 1 has. Search 2 is by tag, which the
// root listing leaves out.
FixtureTable savedSearches() {
    return {"SavedSearchDBTable", {"id INTEGER PRIMARY KEY", "name TEXT", "operator TEXT"},
            {{std::int64_t(1), std::string("Titled beach"), std::string("ALL")},
             {std::int64_t(2), std::string("By tag"), std::string("ANY")}}};
}

FixtureTable searchTexts() {
    return {"SavedSearchDBTable_Text",
            {"id INTEGER PRIMARY KEY", "search_id INTEGER", "search_type TEXT", "context TEXT", "text TEXT"},
            {{std::int64_t(1), std::int64_t(1), std::string("TITLE"), std::string("CONTAINS"), std::string("beach")},
             {std::int64_t(2), std::int64_t(2), std::string("TAG"), std::string("CONTAINS"), std::string("x")}}};
}

class ShotwellSource : public testing::Test {
protected:
    std::string path(const std::string& name) const { return profile.root() + "/" + name; }

    test::TestProfile profile;
    std::string database = profile.root() + "/photo.db";
};

TEST_F(ShotwellSource, RootListsSmartAlbumsThatHoldPhotosSearchesEventsAndTags) {
    // Photo 2's creation time is the current time, which puts it in Last Imported.
    auto now = static_cast<std::int64_t>(std::time(nullptr));
    ShotwellFixture fixture;
    fixture.photos = {
        {.id = 1, .file = "/a.jpg", .exposure = 1000, .event = 1, .rating = 5, .title = "At the beach"},
        {.id = 2, .file = "/b.jpg", .exposure = 1'600'000'000, .event = 2, .timeCreated = now},
        // Trashed and offline photos are not in the library: their event and rating do not count.
        {.id = 3, .file = "/c.jpg", .event = 3, .flags = ShotwellSchema::trashFlag, .rating = -1},
        {.id = 4, .file = "/d.jpg", .event = 3, .flags = ShotwellSchema::offlineFlag, .rating = -1},
    };
    fixture.extraTables = {ShotwellFixture::events({{1, "Summer"}, {2, ""}, {3, "Gone"}}),
                           ShotwellFixture::tags({{1, "/Animals", {1}}}), savedSearches(), searchTexts()};
    fixture.write(database);

    ShotwellImageSource source(database);
    auto names = rootNames(source);
    // Seven roots: all, favourites, recent, search:1, event:1, event:2 and tags. Event 3 holds
    // only trashed and offline photos and does not appear.
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[0], "ZEPhotoKitSourcePrefix+all=All Photos");
    EXPECT_EQ(names[1], "ZEPhotoKitSourcePrefix+favourites=Favourites");
    EXPECT_EQ(names[2], "ZEPhotoKitSourcePrefix+recent=Last Imported");
    // The tag search cannot be judged from the photo row and is left out.
    EXPECT_EQ(names[3], "ZEPhotoKitSourcePrefix+search:1=Titled beach");
    EXPECT_EQ(names[4], "ZEPhotoKitSourcePrefix+event:1=Summer");
    // A nameless event shows its start date.
    EXPECT_NE(names[5].find("ZEPhotoKitSourcePrefix+event:2="), std::string::npos);
    EXPECT_GT(names[5].size(), std::string("ZEPhotoKitSourcePrefix+event:2=").size());
    EXPECT_EQ(names[6], "ZEPhotoKitSourcePrefix+tags=Tags");

    auto library = std::make_shared<ShotwellLibrary>(database);
    // Photo 1 matches the title search and, with five stars, Favourites. All leaves out photos 3
    // and 4.
    EXPECT_EQ(listAlbum(library, "search:1").names, std::vector<std::string>{"1"});
    EXPECT_EQ(listAlbum(library, "favourites").names, std::vector<std::string>{"1"});
    EXPECT_EQ(listAlbum(library, "all").names, (std::vector<std::string>{"1", "2"}));
}

TEST_F(ShotwellSource, AnEventIsListedInSlicesOfFiftyByExposureTime) {
    ShotwellFixture fixture;
    // Exposure 10000 - i runs backwards, so photo 121 has the earliest time (9879) and photo 1 the
    // latest.
    for (int i = 1; i <= 121; ++i) {
        // Exposure runs backwards against the row ids; one photo is in the trash.
        fixture.photos.push_back({.id = i, .file = "/p" + std::to_string(i) + ".jpg", .exposure = 10'000 - i,
                                  .event = 7, .flags = i == 60 ? ShotwellSchema::trashFlag : 0});
    }
    fixture.extraTables = {ShotwellFixture::events({{7, "Trip"}})};
    fixture.write(database);

    auto listing = listAlbum(std::make_shared<ShotwellLibrary>(database), "event:7");
    // 121 photos minus the trashed one leaves 120, delivered as slices of 50, 50 and 20.
    EXPECT_EQ(listing.sliceSizes, (std::vector<std::size_t>{50, 50, 20}));
    ASSERT_EQ(listing.names.size(), 120u);
    // Ascending exposure puts row 121 first and row 1 last.
    EXPECT_EQ(listing.names.front(), "121");
    EXPECT_EQ(listing.names.back(), "1");
    EXPECT_EQ(std::count(listing.names.begin(), listing.names.end(), "60"), 0);
}

TEST_F(ShotwellSource, ATagListsItsSubtagsThenItsOwnAndTheirPhotos) {
    ShotwellFixture fixture;
    for (int i = 1; i <= 4; ++i) {
        fixture.photos.push_back({.id = i, .file = "/t" + std::to_string(i) + ".jpg", .exposure = i});
    }
    fixture.extraTables = {ShotwellFixture::tags(
        {{10, "/Animals", {1}}, {11, "/Animals/Cats", {2}}, {12, "/Animals/Cats/Kittens", {3}}, {13, "Plain", {4}}})};
    fixture.write(database);
    auto library = std::make_shared<ShotwellLibrary>(database);

    struct Case {
        std::string album;
        std::vector<std::string> listed;
    };
    // A tag lists its direct subtags first, then the photos of itself and of every tag below it.
    // Tags holds the top level, including one written without a leading slash. An unknown tag
    // lists nothing.
    for (const auto& [album, listed] : std::vector<Case>{
             {"tags", {"Animals", "Plain"}},
             {"tag:10", {"Cats", "1", "2", "3"}},
             {"tag:11", {"Kittens", "2", "3"}},
             {"tag:13", {"4"}},
             {"tag:99", {}},
         }) {
        EXPECT_EQ(listAlbum(library, album).names, listed) << album;
    }
}

TEST_F(ShotwellSource, PicturesTakeTheirValuesFromTheRowsAndTheirBytesFromTheBestFile) {
    auto original = path("original.jpg");
    auto edited = path("edited.jpg");
    auto developed = path("developed.jpg");
    test::PictureFixtures::writeJpeg(original, 40, 20);
    test::PictureFixtures::writeJpeg(edited, 80, 40);
    test::PictureFixtures::writeJpeg(developed, 60, 30);
    ShotwellFixture fixture;
    // Photo 1's orientation 6 turns 40x20 into 20x40, and its reimport time 70 wins over timestamp
    // 50. Photo 2's editable row points at the edited file. Photo 3 is a raw file with a developed
    // copy. Photo 4 has an inclusive crop. Photo 5's edited copy does not exist.
    fixture.photos = {
        {.id = 1, .file = original, .exposure = 0, .orientation = 6, .timestamp = 50, .reimported = 70},
        {.id = 2, .file = path("second.jpg"), .exposure = 1234, .timestamp = 50, .editable = 1},
        {.id = 3, .file = path("raw.cr2"), .timestamp = 50, .developer = "SHOTWELL", .developShotwell = 2},
        {.id = 4, .file = path("fourth.jpg"), .transformations = "[crop]\nleft=5\ntop=2\nright=24\nbottom=11\n"},
        // The edited copy is gone: the original serves.
        {.id = 5, .file = path("fifth.jpg"), .timestamp = 50, .editable = 3},
    };
    // Each backing row gives an id, a file and a timestamp; photo 2's timestamp of 90 comes from
    // here.
    fixture.extraTables = {ShotwellFixture::backingPhotos({{1, edited, 90}, {2, developed, 0}, {3, path("gone.jpg"), 0}})};
    fixture.write(database);
    ShotwellLibrary library(database);

    auto images = library.photos({1, 2, 3, 4, 5});
    ASSERT_TRUE(images);
    ASSERT_EQ(images->size(), 5u);
    ShotwellImage turned((*images)[0]), withEdit((*images)[1]), developedRaw((*images)[2]), cropped((*images)[3]),
        editGone((*images)[4]);

    // An identifier is the prefix, the exposure with ".0", and the row id.
    EXPECT_EQ(turned.identifier(), "ZEPhotoKitSourcePrefix+0.0+1");
    EXPECT_FALSE(turned.exifDate()) << "no date rather than 1970";
    EXPECT_EQ(turned.pixelSize(), (PixelSize{20, 40}));
    EXPECT_EQ(turned.lastModified(), 70.0);
    EXPECT_EQ(turned.filesize(), static_cast<std::int64_t>(std::filesystem::file_size(original)));
    EXPECT_EQ(turned.name(), "original.jpg");

    EXPECT_EQ(withEdit.identifier(), "ZEPhotoKitSourcePrefix+1234.0+2");
    EXPECT_EQ(withEdit.url(), edited);
    EXPECT_EQ(withEdit.exifDate(), 1234.0);
    EXPECT_EQ(withEdit.lastModified(), 90.0);
    EXPECT_EQ(withEdit.filesize(), static_cast<std::int64_t>(std::filesystem::file_size(edited)));
    EXPECT_EQ(developedRaw.url(), developed);
    EXPECT_EQ(editGone.url(), path("fifth.jpg"));
    // The crop from 5 to 24 and 2 to 11 includes both ends: 24 - 5 + 1 = 20 wide and 11 - 2 + 1 =
    // 10 high.
    EXPECT_EQ(cropped.pixelSize(), (PixelSize{20, 10}));
}

// A crop outside any picture's pixel positions is no crop, however the numbers would add up.
TEST_F(ShotwellSource, ACropBeyondAnyPictureIsNoCrop) {
    const std::string max = "9223372036854775807", min = "-9223372036854775808";
    // The first two cases are valid crops; all-zero bounds give a 1x1 crop. The rest have a right
    // edge at the 64-bit maximum, negative bounds, right before left, or a right edge of
    // 2147483648, which is one past the 32-bit signed maximum.
    struct Case {
        std::string left, top, right, bottom;
        std::optional<PixelRect> crop;
    } cases[] = {
        {"5", "2", "24", "11", PixelRect{5, 2, 20, 10}},
        {"0", "0", "0", "0", PixelRect{0, 0, 1, 1}},
        {"0", "0", max, "10", std::nullopt},
        {min, "0", max, "10", std::nullopt},
        {"0", min, "10", "-1", std::nullopt},
        {"-1", "0", "10", "10", std::nullopt},
        {"10", "0", "5", "10", std::nullopt},
        {"0", "0", "2147483648", "10", std::nullopt},
    };
    int id = 0;
    ShotwellFixture fixture;
    for (const auto& c : cases) {
        fixture.photos.push_back({.id = ++id, .file = path(std::to_string(id) + ".jpg"),
                                  .transformations = "[crop]\nleft=" + c.left + "\ntop=" + c.top +
                                                     "\nright=" + c.right + "\nbottom=" + c.bottom + "\n"});
    }
    fixture.write(database);
    ShotwellLibrary library(database);
    // The ids run 1 to 8, matching the ids the loop above gave.
    std::vector<std::int64_t> ids(std::size(cases));
    std::iota(ids.begin(), ids.end(), 1);
    auto images = library.photos(ids);
    ASSERT_TRUE(images);
    ASSERT_EQ(images->size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto crop = ShotwellImage((*images)[i]).photo().edit.crop;
        ASSERT_EQ(crop.has_value(), cases[i].crop.has_value()) << cases[i].left << " " << cases[i].right;
        if (crop) {
            EXPECT_EQ(std::tie(crop->x, crop->y, crop->width, crop->height),
                      std::tie(cases[i].crop->x, cases[i].crop->y, cases[i].crop->width, cases[i].crop->height));
        }
    }
}

// Saved searches by date whose days reach the end of time: the day after the last one is
// still the last moment, so a search keeps the photos it plainly names.
TEST_F(ShotwellSource, SavedSearchesByDateHoldAtTheEndsOfTime) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::string context;
        std::int64_t one, two;
        std::vector<std::string> listed;
    } cases[] = {
        {"BEFORE", max, 0, {"1", "2"}},
        {"BETWEEN", 0, max, {"1", "2"}},
        {"BETWEEN", min, max, {"1", "2"}},
        {"AFTER", min, 0, {"1", "2"}},
        {"EXACT", max, 0, {}},
        {"EXACT", 1000, 0, {"1"}},
        {"BEFORE", min, 0, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        ShotwellFixture fixture;
        fixture.photos = {{.id = 1, .file = path("a.jpg"), .exposure = 1000},
                          {.id = 2, .file = path("b.jpg"), .exposure = 1'600'000'000}};
        fixture.extraTables = {
            {"SavedSearchDBTable", {"id INTEGER PRIMARY KEY", "name TEXT", "operator TEXT"},
             {{std::int64_t(1), std::string("Dates"), std::string("ALL")}}},
            {"SavedSearchDBTable_Date",
             {"id INTEGER PRIMARY KEY", "search_id INTEGER", "search_type TEXT", "context TEXT", "date_one INTEGER",
              "date_two INTEGER"},
             {{std::int64_t(1), std::int64_t(1), std::string("DATE"), c.context, c.one, c.two}}}};
        // Each case writes its own file so that each library reads only its own search row.
        auto file = path("dates-" + std::to_string(++n) + ".db");
        fixture.write(file);
        auto library = std::make_shared<ShotwellLibrary>(file);
        EXPECT_EQ(listAlbum(library, "search:1").names, c.listed) << c.context << " " << c.one << " " << c.two;
    }
}

TEST_F(ShotwellSource, RenditionsShowShotwellsCropAndTurnAndAreKeyedByThem) {
    auto original = path("halves.jpg");
    test::PictureFixtures::writeJpeg(original, 40, 20); // white left half, black right half
    auto output = path("out.jpg");
    // Crops the white left half to 20x20 and turns it with orientation 6.
    PictureEdit leftHalfTurned{PixelRect{0, 0, 20, 20}, 6};
    ASSERT_FALSE(ImageRenderer::renderEdited(original, output, false, ImageRenderer::unscaledSize, leftHalfTurned));
    auto decoded = test::PictureFixtures::decode(output);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 20);
    EXPECT_EQ(decoded->height, 20);
    EXPECT_GT(test::PictureFixtures::pixel(output, 10, 10), 200) << "only the white half is left";

    PictureEdit turned{std::nullopt, 6};
    // Turned alone, 40x20 becomes 20x40, and fitting it to 10 gives 5x10.
    ASSERT_FALSE(ImageRenderer::renderEdited(original, output, false, 10, turned));
    decoded = test::PictureFixtures::decode(output);
    EXPECT_EQ(decoded->width, 5);
    EXPECT_EQ(decoded->height, 10);
    // A clockwise turn moves the left, white half to the top. The thresholds 200 and 60 leave room
    // for JPEG noise.
    EXPECT_GT(test::PictureFixtures::pixel(output, 2, 1), 200) << "turned clockwise: white on top";
    EXPECT_LT(test::PictureFixtures::pixel(output, 2, 8), 60);

    ShotwellPhoto photo{.id = 1, .originalPath = original};
    ShotwellImage plain(photo);
    photo.edit = leftHalfTurned;
    ShotwellImage edited(photo);
    // An edit leaves the identifier alone but changes the rendition key, so renditions of plain
    // and edited photos are not confused.
    EXPECT_EQ(plain.identifier(), edited.identifier());
    EXPECT_NE(plain.renditionKey(), edited.renditionKey());
}

TEST_F(ShotwellSource, AnOldSchemaWithoutTheLaterColumnsIsReadThroughItsTableInfo) {
    ShotwellFixture fixture;
    fixture.version = 9;
    fixture.laterColumns = false;
    auto one = path("one.jpg");
    std::ofstream(one) << "bytes";
    fixture.photos = {{.id = 1, .file = one, .exposure = 5, .event = 1, .timestamp = 40},
                      {.id = 2, .file = "/old/two.jpg", .exposure = 6, .event = 1, .rating = 5}};
    fixture.extraTables = {ShotwellFixture::events({{1, "Old"}})};
    fixture.write(database);

    ShotwellImageSource source(database);
    // Only all, favourites and the event appear at the root for this old schema.
    EXPECT_EQ(rootNames(source), (std::vector<std::string>{"ZEPhotoKitSourcePrefix+all=All Photos",
                                                            "ZEPhotoKitSourcePrefix+favourites=Favourites",
                                                            "ZEPhotoKitSourcePrefix+event:1=Old"}));
    // The identifier carries exposure 5 and row 1.
    auto image = test::imageOf(source, "ZEPhotoKitSourcePrefix+5.0+1");
    ASSERT_TRUE(image) << image.error().description;
    EXPECT_EQ((*image)->name(), "one.jpg");
    EXPECT_EQ((*image)->lastModified(), 40.0);
    EXPECT_EQ((*image)->url(), one);
    // Its file gone, the photo no longer exists, though Shotwell has not noticed yet.
    std::filesystem::remove(one);
    image = test::imageOf(source, "ZEPhotoKitSourcePrefix+5.0+1");
    // Removing the file makes the same identifier answer pictureNotExists.
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().code, GeneralError::pictureNotExists);
}

TEST_F(ShotwellSource, IdentifiersThatNameNothingInTheLibraryAreNotExists) {
    ShotwellFixture fixture;
    fixture.photos = {{.id = 1, .file = "/x.jpg", .event = 1},
                      {.id = 2, .file = "/y.jpg", .event = 1, .flags = ShotwellSchema::trashFlag}};
    fixture.extraTables = {ShotwellFixture::events({{1, "E"}}), ShotwellFixture::tags({{4, "/T", {1}}})};
    fixture.write(database);
    ShotwellImageSource source(database);

    // These identifiers name a trashed photo, an unknown row, a missing exposure part, trailing
    // characters after the id, and another prefix.
    for (const auto* identifier : {"ZEPhotoKitSourcePrefix+0.0+2", "ZEPhotoKitSourcePrefix+0.0+9",
                                   "ZEPhotoKitSourcePrefix+1", "ZEPhotoKitSourcePrefix+0.0+1x", "Other+0.0+1"}) {
        auto image = test::imageOf(source, identifier);
        ASSERT_FALSE(image) << identifier;
        EXPECT_EQ(image.error().code, GeneralError::pictureNotExists) << identifier;
    }
    // These folders name an unknown event, an unknown tag, Hidden, an unknown kind and the bare
    // prefix.
    for (const auto* identifier : {"ZEPhotoKitSourcePrefix+event:2", "ZEPhotoKitSourcePrefix+tag:5",
                                   "ZEPhotoKitSourcePrefix+hidden", "ZEPhotoKitSourcePrefix+nothing",
                                   "ZEPhotoKitSourcePrefix"}) {
        auto folder = test::folderOf(source, identifier);
        ASSERT_FALSE(folder) << identifier;
        EXPECT_EQ(folder.error().code, GeneralError::pictureNotExists) << identifier;
    }
    // A tag written "/T" is shown as T.
    for (const auto& [identifier, name] : std::vector<std::pair<std::string, std::string>>{
             {"ZEPhotoKitSourcePrefix+event:1", "E"}, {"ZEPhotoKitSourcePrefix+tag:4", "T"},
             {"ZEPhotoKitSourcePrefix+tags", "Tags"}}) {
        auto folder = test::folderOf(source, identifier);
        ASSERT_TRUE(folder) << identifier;
        EXPECT_EQ((*folder)->name(), name);
        EXPECT_EQ((*folder)->identifier(), identifier);
    }
}

TEST_F(ShotwellSource, AnUnknownVersionOrAFileOfAnotherKindIsAnInputOutputFailure) {
    ShotwellFixture fixture;
    fixture.version = 99;
    fixture.write(database);
    // A schema version of 99 is refused as an input/output failure.
    ShotwellImageSource newer(database);
    EXPECT_EQ(failureOfRoot(newer).code, GeneralError::io);

    std::ofstream(path("junk.db")) << "not a database at all, not at all, not at all, not at all, not at all, not at all, no";
    ShotwellImageSource junk(path("junk.db"));
    EXPECT_EQ(failureOfRoot(junk).code, GeneralError::io);
}

TEST_F(ShotwellSource, ADatabaseThatCannotBeReadIsAnAuthorizationFailure) {
    // The superuser reads files even without permission bits, so the check could not fail.
    if (geteuid() == 0) {
        GTEST_SKIP() << "the superuser reads every file";
    }
    ShotwellFixture fixture;
    fixture.write(database);
    // Removing every permission bit makes the file unreadable for the test's user.
    std::filesystem::permissions(database, std::filesystem::perms::none);
    ShotwellImageSource source(database);
    EXPECT_EQ(failureOfRoot(source).code, GeneralError::pictureAuthorizationDenied);
}

} // namespace
} // namespace zeb
