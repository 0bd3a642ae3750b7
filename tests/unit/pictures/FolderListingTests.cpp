/*
 * Exercises FileSystemFolder listings, identifier lookups, removal and directory watching against
 * real folders below a test profile. list gathers the slices of a folder's listing under a mutex,
 * because the completion may run on another thread, and waits for the slice flagged last. added
 * stores a bookmark named ROOT and builds a folder from it. count pumps the main queue until
 * pictureCount answers. The Watching fixture builds a fresh DirectoryWatcher for each measurement
 * and runs the main queue for a fixed time, counting the reports it makes.
 */
#include "core/queues/MainQueue.h"
#include "pictures/folders/DirectoryWatcher.h"
#include "pictures/folders/FileSystemFolder.h"
#include "pictures/folders/FileSystemImage.h"
#include "pictures/model/ImageItemsResponse.h"

#include "FolderSourceFixture.h"
#include "PictureFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace zeb {
namespace {

// Names and identifiers in arrival order, plus the flags of every slice in the order received.
struct Listing {
    std::vector<std::string> names;
    std::vector<std::string> identifiers;
    std::vector<ItemsFlags> slices;
};

Listing list(ImageFolder& folder) {
    std::mutex mutex;
    std::condition_variable done;
    Listing listing;
    bool last = false;
    // Each slice appends its items and flags, then wakes the waiter; last follows the flags of the
    // newest slice.
    folder.items([&](const ImageItemsResponse& slice) {
        std::lock_guard lock(mutex);
        for (const auto& item : slice.items) {
            auto json = jsonOfItem(item);
            listing.names.push_back(json["name"].get<std::string>());
            listing.identifiers.push_back(json["id"].get<std::string>());
        }
        listing.slices.push_back(slice.flags);
        last = slice.flags.isLast;
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    // The predicate also covers a last slice that arrived before the wait began. After 20 seconds
    // whatever arrived is returned, so a stalled listing shows up as failed expectations instead
    // of a hung test.
    done.wait_for(lock, std::chrono::seconds(20), [&] { return last; });
    return listing;
}

class FolderListing : public test::FolderSourceTest {
protected:
    // An empty relative path names the bookmarked folder itself. A failed saveBookmark gives
    // nullptr, which the tests assert against.
    std::shared_ptr<FileSystemFolder> added(const std::string& path, const std::string& relative = "") {
        auto name = bookmarks.saveBookmark(path, "ROOT");
        return name ? FileSystemFolder::make(relative, *name, bookmarks) : nullptr;
    }
    std::int64_t count(ImageFolder& folder) {
        std::optional<std::int64_t> answer;
        // A failed answer is recorded as -2 and a timeout leaves -1, so neither can be mistaken
        // for a real count.
        folder.pictureCount([&](PictureResult<std::int64_t> value) { answer = value ? *value : -2; });
        MainQueue::runUntil([&] { return answer.has_value(); }, 10);
        return answer.value_or(-1);
    }
};

TEST_F(FolderListing, ListsVisiblePicturesAndSubfoldersThatHoldSomething) {
    auto root = folder("lib");
    struct Entry {
        std::string path;
        enum { picture, text, folder, link } kind;
        // listed: the entry's name is expected among the listing names. counted: it is one of the
        // six entries the pictureCount expectation names.
        bool listed;
        bool counted;
    };
    // Text files, hidden files, a package folder and a dangling link are never listed. The empty
    // folder E and the folder H, which holds only a hidden file, are counted but not listed.
    const std::vector<Entry> entries = {
        {"a.jpg", Entry::picture, true, true},
        {"b.txt", Entry::text, false, false},
        {".hidden.jpg", Entry::picture, false, false},
        {"E", Entry::folder, false, true},          // empty
        {"S/one.png", Entry::picture, true, true},  // holds a picture: "S" listed
        {"D/deeper/x.jpg", Entry::picture, true, true}, // holds a folder: "D" listed
        {"H/.only-hidden.jpg", Entry::picture, false, true},
        {"X.app/inside.jpg", Entry::picture, false, false}, // a package
        {"plus+name.jpg", Entry::picture, true, true},
        {"broken.jpg", Entry::link, false, false}, // leads nowhere
        {"doc.pdf", Entry::text, false, false},
    };
    for (const auto& entry : entries) {
        auto path = root + "/" + entry.path;
        // Entries with subpaths get their parent folders made first, which is how S, D, H and
        // X.app come to exist.
        fs::create_directories(fs::path(path).parent_path());
        switch (entry.kind) {
        case Entry::picture:
            test::PictureFixtures::writeJpeg(path, 8, 6);
            break;
        case Entry::text:
            std::ofstream(path) << "text";
            break;
        case Entry::folder:
            fs::create_directory(path);
            break;
        case Entry::link:
            // The link target is never created, so the link points at nothing.
            fs::create_symlink(root + "/nowhere.jpg", path);
            break;
        }
    }
    auto folder = added(root);
    ASSERT_TRUE(folder);
    auto listing = list(*folder);
    EXPECT_EQ(std::multiset<std::string>(listing.names.begin(), listing.names.end()),
              (std::multiset<std::string>{"a.jpg", "S", "D", "plus+name.jpg"}));
    ASSERT_EQ(listing.slices.size(), 1u);
    EXPECT_TRUE(listing.slices[0].isLast);
    EXPECT_EQ(count(*folder), 6); // a.jpg, E, S, D, H, plus+name.jpg

    // Identifiers of the listing resolve again, "+" in the name included.
    for (const auto& identifier : listing.identifiers) {
        bool found = false;
        // Only identifiers naming plus+name.jpg or ending in "+S" are looked up. found is checked
        // right after each call, so the test needs the callback to have run before the lookup
        // returns.
        if (identifier.find("plus+name.jpg") != std::string::npos) {
            source.imageForIdentifier(identifier, [&](auto image) {
                found = image && (*image)->url()->ends_with("plus+name.jpg");
            });
            EXPECT_TRUE(found) << identifier;
        }
        if (identifier.ends_with("+S")) {
            source.folderForIdentifier(identifier, [&](auto sub) { found = bool(sub); });
            EXPECT_TRUE(found) << identifier;
        }
    }
}

TEST_F(FolderListing, ManyPicturesComeInSlicesOfFiftyEndingWithOneLastSlice) {
    auto root = folder("many");
    test::PictureFixtures::writeJpeg(root + "/0.jpg", 4, 4);
    // Files 1 to 119 are copies of the one written JPEG, giving 120 pictures in total.
    for (int i = 1; i < 120; ++i) {
        fs::copy_file(root + "/0.jpg", root + "/" + std::to_string(i) + ".jpg");
    }
    auto listing = list(*added(root));
    EXPECT_EQ(listing.names.size(), 120u);
    // 120 pictures arrive as slices of 50, 50 and 20; only the third is last, and its sliceCount
    // counts from 1.
    ASSERT_EQ(listing.slices.size(), 3u);
    EXPECT_FALSE(listing.slices[1].isLast);
    EXPECT_TRUE(listing.slices[2].isLast);
    EXPECT_EQ(listing.slices[2].sliceCount, 3);
}

TEST_F(FolderListing, ChangedPictureNoLongerAnswersItsOldIdentifier) {
    auto root = folder("changing");
    test::PictureFixtures::writeJpeg(root + "/p.jpg", 4, 4);
    auto listing = list(*added(root));
    ASSERT_EQ(listing.identifiers.size(), 1u);
    std::optional<GeneralError> error;
    // Rewriting p.jpg at another size changes the file behind the identifier taken from the
    // listing.
    test::PictureFixtures::writeJpeg(root + "/p.jpg", 40, 40);
    source.imageForIdentifier(listing.identifiers[0], [&](auto image) {
        error = image ? GeneralError::noError : image.error().code;
    });
    EXPECT_EQ(error, GeneralError::pictureNotExists);
}

TEST_F(FolderListing, IdentifiersLeadingOutOfTheAddedFolderNameNothing) {
    auto root = folder("inside");
    file("outside.jpg");
    ASSERT_TRUE(added(root));
    // Each identifier either climbs out of ROOT with "..", uses ".." as the bookmark part, or
    // names a bookmark that does not exist. Every one must answer pictureNotExists.
    for (const std::string identifier :
         {"ZEFileSystemSourcePrefix+ROOT+../", "ZEFileSystemSourcePrefix+ROOT+a/../../x",
          "ZEFileSystemSourcePrefix+../ROOT+", "ZEFileSystemSourcePrefix+NOBOOKMARK+"}) {
        std::optional<GeneralError> error;
        source.folderForIdentifier(identifier, [&](auto f) { error = f ? GeneralError::noError : f.error().code; });
        EXPECT_EQ(error, GeneralError::pictureNotExists) << identifier;
    }
    std::optional<GeneralError> error;
    // outside.jpg exists, but it lies outside the bookmarked folder, so this image identifier must
    // not reach it.
    source.imageForIdentifier("ZEFileSystemSourcePrefix+1+0.0+ROOT+../outside.jpg",
                              [&](auto i) { error = i ? GeneralError::noError : i.error().code; });
    EXPECT_EQ(error, GeneralError::pictureNotExists);
}

TEST_F(FolderListing, RemovingMovesTheRootBookmarkAndIgnoresSubfolders) {
    auto root = folder("removable");
    file("removable/sub/a.jpg");
    auto top = added(root);
    // A subfolder built from the same ROOT bookmark.
    auto sub = FileSystemFolder::make("sub", "ROOT", bookmarks);
    ASSERT_TRUE(top && sub);
    EXPECT_TRUE(top->removable());
    EXPECT_FALSE(sub->removable());
    // Removing a subfolder answers ok but leaves the ROOT bookmark in place.
    EXPECT_TRUE(sub->remove().isOk());
    EXPECT_EQ(bookmarks.bookmarkNames(), std::vector<std::string>{"ROOT"});
    EXPECT_TRUE(top->remove().isOk());
    EXPECT_EQ(bookmarks.bookmarkNames(), std::vector<std::string>{});
    EXPECT_TRUE(FileSystemFolder::make("sub", "ROOT", bookmarks)); // still resolves
}

class Watching : public test::FolderSourceTest {
protected:
    // The watcher lives only for this call, so its destructor stops watching before the next
    // measurement begins. The main queue runs until the wait has elapsed, and reports counts the
    // callbacks made within that window.
    int reportsWithin(const std::function<void()>& change, std::chrono::milliseconds wait) {
        int reports = 0;
        DirectoryWatcher watcher(watched, [&](DirectoryWatcher&) { ++reports; });
        EXPECT_TRUE(watcher.isWatching());
        change();
        auto until = std::chrono::steady_clock::now() + wait;
        MainQueue::runUntil([&] { return std::chrono::steady_clock::now() > until; }, 10);
        return reports;
    }

    // Initialised from folder(), which uses the base fixture's profile; base members are
    // constructed before this member, so the profile already exists.
    std::string watched = folder("watched");
};

TEST_F(Watching, BurstOfChangesIsOneReportAndHiddenOrNoChangesNone) {
    // Twenty new files, a rename and a removal, all made within the wait, merge into a single
    // report.
    EXPECT_EQ(reportsWithin(
                  [&] {
                      for (int i = 0; i < 20; ++i) {
                          file("watched/" + std::to_string(i) + ".jpg");
                      }
                      fs::rename(watched + "/1.jpg", watched + "/renamed.jpg");
                      fs::remove(watched + "/2.jpg");
                  },
                  std::chrono::milliseconds(700)),
              1);
    // A file whose name starts with "." gives no report, and making no change gives none either.
    EXPECT_EQ(reportsWithin([&] { file("watched/.partial"); }, std::chrono::milliseconds(600)), 0);
    EXPECT_EQ(reportsWithin([] {}, std::chrono::milliseconds(400)), 0);
    // Changes apart by more than the merge interval are separate reports.
    EXPECT_EQ(reportsWithin(
                  [&] {
                      file("watched/x.jpg");
                      // The main queue runs for 0.6 with a predicate that never ends the wait
                      // early, so the two file creations are separated in time.
                      MainQueue::runUntil([] { return false; }, 0.6);
                      file("watched/y.jpg");
                  },
                  std::chrono::milliseconds(600)),
              2);
}

TEST_F(Watching, FolderWatchReplacesThePreviousWatcher) {
    file("watched/a.jpg");
    auto other = folder("other");
    // A bookmark at the profile root lets both "watched" and "other" be built as subfolders of one
    // bookmark.
    auto name = bookmarks.saveBookmark(profile.root(), "TOP");
    auto first = FileSystemFolder::make("watched", *name, bookmarks);
    auto second = FileSystemFolder::make("other", *name, bookmarks);
    int firstReports = 0, secondReports = 0;
    first->watch([&] { ++firstReports; });
    file("watched/b.jpg");
    MainQueue::runUntil([&] { return firstReports == 1; }, 5);
    // Watching second takes over from first, so the later change in "watched" must not reach
    // first's callback.
    second->watch([&] { ++secondReports; });
    file("watched/c.jpg");
    file("other/c.jpg");
    MainQueue::runUntil([&] { return secondReports == 1; }, 5);
    // An extra 0.4 of queue time lets any late report arrive before the counts are checked.
    MainQueue::runUntil([] { return false; }, 0.4);
    EXPECT_EQ(firstReports, 1);
    EXPECT_EQ(secondReports, 1);
}

} // namespace
} // namespace zeb
