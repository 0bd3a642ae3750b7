/*
 * Tests how a Shotwell library read by the program behaves while Shotwell writes to it. LongWrite
 * holds an open write transaction whose pages spill into the database file. The tests check that a
 * source answers from its last consistent read and fails with an I/O error when it has none, that
 * folder and root watches report once per burst and only on real changes, and that a picture
 * request through the picture web object leaves the main loop turning. listOf, countOf and namesOf
 * turn the main queue until their asynchronous answer arrives.
 */
#include "core/queues/MainQueue.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "photolibraries/shotwell/ShotwellFolder.h"
#include "photolibraries/shotwell/ShotwellImageSource.h"
#include "pictures/bookmarks/BookmarkAccess.h"
#include "pictures/ImageLibrary.h"
#include "pictures/PictureWebObject.h"
#include "pictures/folders/WatchController.h"

#include "LibraryFixtures.h"
#include "RealLibraries.h"
#include "support/BridgeFakes.h"
#include "support/TestProfile.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace zeb {
namespace {

using nlohmann::json;
using test::RealLibraries;

// Shotwell in the middle of a long write, such as an import: its transaction has spilt pages
// into the database file, so its journal is live until the write is rolled back here.
class LongWrite {
public:
    // A zero busy timeout makes this connection fail at once rather than wait. A two-page cache
    // forces the inserted blobs out of memory into the database file while the IMMEDIATE
    // transaction stays open.
    explicit LongWrite(const std::string& database) {
        sqlite3_open(database.c_str(), &connection_);
        sqlite3_busy_timeout(connection_, 0);
        exec("PRAGMA cache_size = 2");
        exec("BEGIN IMMEDIATE");
        exec("CREATE TABLE Filler (x BLOB)");
        // Writes 300 random blobs of 3000 bytes each, about 900 KB, far more than two cached pages
        // hold.
        exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
             "INSERT INTO Filler SELECT randomblob(3000) FROM n");
    }
    ~LongWrite() {
        // Rolling back ends the write and leaves the database as it was before LongWrite began.
        exec("ROLLBACK");
        sqlite3_close(connection_);
    }

private:
    void exec(const std::string& sql) {
        // EXPECT rather than ASSERT, so a failed statement is reported while construction or
        // destruction carries on.
        EXPECT_EQ(sqlite3_exec(connection_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(connection_);
    }
    sqlite3* connection_ = nullptr;
};

struct Listing {
    std::vector<std::string> files;
    std::optional<PictureError> failure;
};

// File names are collected across slices. listing and done are captured by shared pointer, so the
// callback holds no reference into this frame.
Listing listOf(ImageFolder& folder) {
    auto listing = std::make_shared<Listing>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    folder.items([listing, done](const ImageItemsResponse& slice) {
        for (const auto& item : slice.items) {
            if (auto* image = std::get_if<std::shared_ptr<Image>>(&item)) {
                listing->files.push_back(fs::path(*(*image)->url()).filename());
            }
        }
        // Each slice overwrites failure, so the failure kept is the one from the slice that ended
        // the listing.
        listing->failure = slice.failure;
        if (slice.failure || slice.flags.isLast) {
            *done = true;
        }
    });
    MainQueue::runUntil([done] { return done->load(); }, 60);
    return *listing;
}

// Follows the same pattern as listOf, for the single pictureCount answer.
PictureResult<std::int64_t> countOf(ImageFolder& folder) {
    auto answer = std::make_shared<std::optional<PictureResult<std::int64_t>>>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    folder.pictureCount([answer, done](PictureResult<std::int64_t> count) {
        *answer = count;
        *done = true;
    });
    MainQueue::runUntil([done] { return done->load(); }, 60);
    return **answer;
}

std::vector<std::string> namesOf(const test::RootsAnswer& roots) {
    std::vector<std::string> names;
    // A failed roots answer yields an empty list of names rather than an error.
    for (const auto& folder : roots ? *roots : std::vector<std::shared_ptr<ImageFolder>>()) {
        names.push_back(folder->name().value_or(""));
    }
    return names;
}

void runMainLoopFor(double seconds) {
    // Turns the main queue for the given time with nothing to wait for, so queued callbacks and
    // watch timers get to run.
    MainQueue::runUntil([] { return false; }, seconds);
}

class ShotwellWhileWriting : public testing::Test {
protected:
    std::shared_ptr<ImageFolder> folder(ImageSource& source, const std::string& album) {
        // The folder is looked up by album name behind the photo-kit prefix; a failed lookup is
        // recorded and yields null.
        auto found = test::folderOf(source, "ZEPhotoKitSourcePrefix+" + album);
        EXPECT_TRUE(found) << album << ": " << found.error().description;
        return found ? *found : nullptr;
    }

    test::TestProfile profile;
    std::string home = profile.root() + "/home";
    // database is the path of the library installed under the profile's home.
    std::string database = RealLibraries::installShotwell(home);
};

TEST_F(ShotwellWhileWriting, AReadThatCannotBeHadIsAnsweredAsTheLibraryWasAndIoWithoutAnEarlierOne) {
    ShotwellImageSource source(database);
    // This consistent read, made before any write, gives the source a state to fall back on.
    auto roots = test::rootsOf(source);
    ASSERT_TRUE(roots);
    auto favourites = folder(source, "favourites");
    ASSERT_TRUE(favourites);
    auto before = listOf(*favourites);
    EXPECT_EQ(before.files, (std::vector<std::string>{"k02.jpg", "n02.jpg"}));

    // Shotwell commits (n03 gets five stars), then starts a long write.
    RealLibraries::write(database, "UPDATE PhotoTable SET rating = 5 WHERE filename LIKE '%/n03.jpg'");
    {
        LongWrite importing(database);
        // While the write is open, the roots and the favourites listing and count all match the
        // earlier read, so the committed five-star rating of n03 does not show yet.
        EXPECT_EQ(namesOf(test::rootsOf(source)), namesOf(roots));
        auto during = listOf(*folder(source, "favourites"));
        EXPECT_FALSE(during.failure);
        EXPECT_EQ(during.files, before.files);
        auto count = countOf(*favourites);
        ASSERT_TRUE(count);
        EXPECT_EQ(*count, 2);

        // Without any consistent read before, there is nothing to answer but the failure.
        ShotwellImageSource unread(database);
        auto failedRoots = test::rootsOf(unread);
        ASSERT_FALSE(failedRoots);
        EXPECT_EQ(failedRoots.error().code, GeneralError::io);
        // A library and folder built directly have no earlier read either.
        auto unreadLibrary = std::make_shared<ShotwellLibrary>(database);
        ShotwellFolder unreadFavourites(unreadLibrary, {*ShotwellAlbum::parse("favourites"), "Favourites"});
        auto failedListing = listOf(unreadFavourites);
        ASSERT_TRUE(failedListing.failure) << "a listing that cannot be read is not an empty album";
        EXPECT_EQ(failedListing.failure->code, GeneralError::io);
        auto failedCount = countOf(unreadFavourites);
        ASSERT_FALSE(failedCount);
        EXPECT_EQ(failedCount.error().code, GeneralError::io);
    }
    // The write over, the new state shows.
    EXPECT_EQ(listOf(*folder(source, "favourites")).files, (std::vector<std::string>{"k02.jpg", "n02.jpg", "n03.jpg"}));
}

TEST_F(ShotwellWhileWriting, TheWatchedAlbumReportsOncePerBurstAndOnlyWhenItsContentChanged) {
    auto library = std::make_shared<ShotwellLibrary>(database);
    auto trip = library->folder(*ShotwellAlbum::parse("event:2"));
    ASSERT_TRUE(trip && *trip);
    auto folder = std::make_shared<ShotwellFolder>(library, **trip);
    int reports = 0;
    folder->watch([&reports] { ++reports; });
    runMainLoopFor(0.5); // the content as it is now is read

    // Five commits in a row, as one action of the user may write.
    std::string burst;
    // Each statement retitles the same photo in the watched event, so the event changes five times
    // in quick succession.
    for (int i = 0; i < 5; ++i) {
        burst += "UPDATE PhotoTable SET title = 'Pier " + std::to_string(i) + "' WHERE filename LIKE '%/m03 Pier.jpg';";
    }
    RealLibraries::write(database, burst);
    // After the first report comes, one more second passes so that any extra report from the burst
    // would still be counted.
    MainQueue::runUntil([&reports] { return reports > 0; }, 10);
    runMainLoopFor(1);
    EXPECT_EQ(reports, 1) << "one report for the burst";

    // A change elsewhere in the library leaves the watched event as it was.
    RealLibraries::write(database, "UPDATE PhotoTable SET title = 'Dunes' WHERE filename LIKE '%/n03.jpg'");
    runMainLoopFor(1.5);
    EXPECT_EQ(reports, 1);

    // A photo moved into the event is a change of it.
    RealLibraries::write(database, "UPDATE PhotoTable SET event_id = 2 WHERE filename LIKE '%/n04.jpg'");
    MainQueue::runUntil([&reports] { return reports > 1; }, 10);
    EXPECT_EQ(reports, 2);
    // Resets the current watcher of the shared WatchController before the test ends.
    WatchController::shared().setCurrentWatcher(nullptr);
}

TEST_F(ShotwellWhileWriting, ANewEventIsAnnouncedAsAChangeOfTheRootFolders) {
    ShotwellImageSource source(database);
    // Root watching is started before any change is written.
    source.watchRootItems();
    std::atomic<int> announced{0};
    // Delivery happens on the posting thread, so announced is atomic.
    ScopedObservation observation(
        NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(notification_names::imageLibraryRootItemsDidChange,
                                                        NotificationCenter::Delivery::postingThread,
                                                        [&announced](const Notification&) { ++announced; }));
    runMainLoopFor(0.5);

    // A rating that moves no photo into or out of a root folder changes nothing there.
    RealLibraries::write(database, "UPDATE PhotoTable SET rating = 3 WHERE filename LIKE '%/n03.jpg'");
    runMainLoopFor(1.5);
    EXPECT_EQ(announced.load(), 0);

    // One write adds event 4 and moves n04 into it; the root folders change, so an announcement
    // must follow.
    RealLibraries::write(database, "INSERT INTO EventTable (id, name, primary_source_id, time_created) VALUES "
                                   "(4, 'Harbour', 'thumb000000000000000e', 0); "
                                   "UPDATE PhotoTable SET event_id = 4 WHERE filename LIKE '%/n04.jpg'");
    MainQueue::runUntil([&announced] { return announced.load() > 0; }, 10);
    // Half a second more catches a second announcement, should one come.
    runMainLoopFor(0.5);
    EXPECT_EQ(announced.load(), 1);
    auto names = namesOf(test::rootsOf(source));
    EXPECT_NE(std::find(names.begin(), names.end(), "Harbour"), names.end());
}

// The picture object over the Shotwell library alone, as the program has it.
struct ShotwellObjectParts {
    // Builds the picture object over a platform library whose only prefixed source is this
    // Shotwell source, keeping the ImageLibrary in library.
    std::shared_ptr<WebObject> makeObject() {
        auto folders = std::make_shared<FileSystemImageSource>(BookmarkAccess::shared());
        auto platform = std::make_shared<PlatformPhotoLibrary>(
            folders, std::vector<PrefixedSource>{{"ZEPhotoKitSourcePrefix", source}});
        library = std::make_shared<ImageLibrary>(
            std::make_shared<RetainedImageSource>(*RetainedImageSource::defaultBaseURL()), platform);
        return std::make_shared<PictureWebObject>(library, nullptr);
    }

    test::TestProfile profile;
    std::string database = RealLibraries::installShotwell(profile.root() + "/home");
    std::shared_ptr<ShotwellImageSource> source = std::make_shared<ShotwellImageSource>(database);
    std::shared_ptr<ImageLibrary> library;
};

// ShotwellObjectParts is listed first, so its members, database and source among them, are built
// before MessageHandlerTest is constructed with the result of makeObject.
class ShotwellPictureObject : public ShotwellObjectParts, public test::MessageHandlerTest {
protected:
    ShotwellPictureObject() : MessageHandlerTest({makeObject()}) {}
};

TEST_F(ShotwellPictureObject, TheMainLoopTurnsWhileALibraryReadWaitsForShotwell) {
    RealLibraries::write(database, "UPDATE PhotoTable SET title = 'Morning' WHERE filename LIKE '%/k01.jpg'");
    // The commit comes before the long write, which then blocks readers until it is dropped.
    auto importing = std::make_unique<LongWrite>(database);
    std::atomic<int> ticks{0};
    // A 10 ms timer counts ticks, which advance only while the main loop turns.
    auto tick = g_timeout_add(10, [](gpointer count) -> gboolean {
        ++*static_cast<std::atomic<int>*>(count);
        return G_SOURCE_CONTINUE;
    }, &ticks);

    call(json{{"name", "picture.loadScaledImage"}, {"success", "s1"}, {"failure", "f1"},
              {"parameters", json{{"imageID", "ZEPhotoKitSourcePrefix+1714716720.0+1"}, {"keepPng", false}, {"size", 40}}.dump()}});
    // After call returns, five more ticks with no answer show that the loop keeps turning while
    // the request waits for the library.
    auto callEnded = ticks.load();
    MainQueue::runUntil([&] { return ticks.load() >= callEnded + 5; }, 5);
    EXPECT_TRUE(answers("s1").empty() && answers("f1").empty())
        << "the call waited for the library on the main thread";

    // Once Shotwell's write is over, the rendition comes.
    importing.reset();
    MainQueue::runUntil([&] { return !answers("s1").empty() || !answers("f1").empty(); }, 30);
    // The timer holds the address of ticks, so it is removed before ticks goes out of scope.
    g_source_remove(tick);
    ASSERT_EQ(answers("s1").size(), 1u) << (answers("f1").empty() ? json() : answers("f1").front());
}

} // namespace
} // namespace zeb
