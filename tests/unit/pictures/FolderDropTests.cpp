/*
 * Tests for FolderDrop. acceptableFolders filters a CRLF-separated URI list down to local folders,
 * and perform stores folders as bookmarks through the fixture's source and posts the root-items
 * notification. postedDuring counts those notifications around a piece of work. It observes on the
 * posting thread, so every post made inside the work has been counted by the time the work
 * returns.
 */
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "pictures/folders/FolderDrop.h"

#include "FolderSourceFixture.h"

#include <gtest/gtest.h>

#include <glib.h>

namespace zeb {
namespace {

class FolderDropTest : public test::FolderSourceTest {
protected:
    static std::string uri(const std::string& path) {
        gchar* text = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        std::string result(text);
        g_free(text);
        return result;
    }
    // The observer is removed before returning, so counts from one call never leak into a later
    // call or test.
    int postedDuring(const std::function<void()>& work) {
        int posted = 0;
        auto& center = NotificationCenter::defaultCenter();
        auto token = center.addObserver(notification_names::imageLibraryRootItemsDidChange,
                                        NotificationCenter::Delivery::postingThread,
                                        [&](const Notification&) { ++posted; });
        work();
        center.removeObserver(token);
        return posted;
    }
};

TEST_F(FolderDropTest, OnlyLocalFoldersThatAreNoPackagesAreAccepted) {
    auto first = folder("drop/My Photos");
    auto second = folder("drop/more");
    folder("drop/Viewer.app");
    auto picture = file("drop/a.jpg");
    // The list mixes a comment line, a picture file, a folder ending in ".app", a remote URL, a
    // path that was never created and two real folders. Only the two folders are expected, in list
    // order.
    auto list = uri(first) + "\r\n# a comment\r\n" + uri(picture) + "\r\n" + uri(profile.root() + "/drop/Viewer.app") +
                "\r\nhttps://example.com/folder/\r\n" + uri(profile.root() + "/drop/missing") + "\r\n" + uri(second) +
                "\r\n";
    EXPECT_EQ(FolderDrop::acceptableFolders(list), (std::vector<std::string>{first, second}));
    // A list that names only a file yields an empty result rather than a failure.
    EXPECT_EQ(FolderDrop::acceptableFolders(uri(picture) + "\r\n"), std::vector<std::string>{});
}

TEST_F(FolderDropTest, DroppedFoldersBecomeBookmarksWithOneNotification) {
    auto first = folder("drop/one");
    auto second = folder("drop/two");
    bool added = false;
    // Two folders added in one call still produce exactly one notification.
    EXPECT_EQ(postedDuring([&] { added = FolderDrop::perform(source, {first, second}); }), 1);
    EXPECT_TRUE(added);
    EXPECT_EQ(bookmarks.bookmarkNames().size(), 2u);
    // Dropped again: nothing new, still reported.
    EXPECT_TRUE(FolderDrop::perform(source, {second}));
    EXPECT_EQ(bookmarks.bookmarkNames().size(), 2u);
    // An empty folder list posts nothing and answers false.
    EXPECT_EQ(postedDuring([&] { added = FolderDrop::perform(source, {}); }), 0);
    EXPECT_FALSE(added);
}

TEST_F(FolderDropTest, FailurePartWayKeepsTheStoredFoldersAndStillNotifies) {
    auto first = folder("drop/kept");
    bool added = true;
    // This path is never created, so storing it fails after the first folder has already been
    // stored.
    auto vanished = profile.root() + "/drop/vanished";
    // One notification is still posted even though perform answers false, and the bookmark for the
    // first folder stays.
    EXPECT_EQ(postedDuring([&] { added = FolderDrop::perform(source, {first, vanished}); }), 1);
    EXPECT_FALSE(added);
    EXPECT_EQ(bookmarks.bookmarkNames().size(), 1u);
}

} // namespace
} // namespace zeb
