#include "pictures/BookmarkAccess.h"
#include "pictures/FileSystemFolder.h"
#include "pictures/FolderBookmark.h"

#include "FolderSourceFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace zeb {
namespace {

using test::FixedMountTable;

dev_t deviceOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_dev;
}

std::vector<std::string> rootNames(FileSystemImageSource& source) {
    std::vector<std::string> names;
    source.rootItems([&](auto folders) {
        for (auto& folder : *folders) {
            names.push_back(std::static_pointer_cast<FileSystemFolder>(folder)->bookmarkName());
        }
    });
    return names;
}

class Bookmarks : public test::FolderSourceTest {};

TEST_F(Bookmarks, SaveResolveAndRemoveKeepsRemovedFoldersResolvable) {
    auto pictures = folder("Pictures");
    auto name = bookmarks.saveBookmark(pictures, "B1");
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "B1");
    EXPECT_TRUE(fs::exists(*bookmarks.bookmarkFileURL("B1", true)));
    EXPECT_EQ(*bookmarks.resolveBookmark("B1"), pictures);

    // The same folder again, also through another path, keeps its one bookmark.
    fs::create_directory_symlink(pictures, profile.root() + "/link");
    EXPECT_EQ(*bookmarks.saveBookmark(profile.root() + "/link", "B2"), "B1");
    EXPECT_EQ(bookmarks.bookmarkNames(), std::vector<std::string>{"B1"});

    EXPECT_FALSE(bookmarks.deleteBookmarkWithName("B1", false));
    EXPECT_EQ(bookmarks.bookmarkNames(), std::vector<std::string>{});
    EXPECT_TRUE(bookmarks.deletedBookmarkFileURL("B1", true));
    EXPECT_EQ(*bookmarks.resolveBookmark("B1"), pictures);

    EXPECT_FALSE(bookmarks.deleteBookmarkWithName("B1", true));
    EXPECT_EQ(*bookmarks.resolveBookmark("B1"), std::nullopt);
    // A missing bookmark is no failure.
    EXPECT_FALSE(bookmarks.deleteBookmarkWithName("B1", true));
}

TEST_F(Bookmarks, NamesThatLeaveTheBookmarkFolderAreRefused) {
    for (const char* name : {"", ".", "..", "../x", "a/b"}) {
        EXPECT_EQ(bookmarks.bookmarkFileURL(name, false), std::nullopt) << name;
    }
    EXPECT_FALSE(bookmarks.saveBookmark(folder("P"), "../escape"));
}

TEST_F(Bookmarks, FolderMovedWithinItsFileSystemIsFound) {
    auto original = folder("albums/summer");
    file("albums/summer/a.jpg");
    ASSERT_TRUE(bookmarks.saveBookmark(original, "S"));
    ASSERT_EQ(*bookmarks.resolveBookmark("S"), original);

    fs::rename(original, profile.root() + "/albums/summer 2026");
    EXPECT_EQ(*bookmarks.resolveBookmark("S"), profile.root() + "/albums/summer 2026");
}

TEST_F(Bookmarks, PathBytesThatAreNotUtf8AreKeptExactly) {
    auto path = folder(std::string("caf\xe9"));
    ASSERT_TRUE(bookmarks.saveBookmark(path, "L"));
    auto reread = BookmarkAccess(MountTable::system());
    EXPECT_EQ(*reread.resolveBookmark("L"), path);
}

TEST_F(Bookmarks, FileSystemIsFoundByUuidWhereverItIsMountedAndNotWhenUnplugged) {
    auto drive = folder("media/drive");
    folder("media/drive/photos");
    file("media/drive/photos/a.jpg");
    auto device = deviceOf(drive);
    bookmarks.setMountTable(std::make_shared<FixedMountTable>(std::vector<MountEntry>{
        {"/", "/", 1, std::nullopt}, {drive, "/", device, "DRIVE-UUID"}}));
    ASSERT_TRUE(bookmarks.saveBookmark(drive + "/photos", "USB"));

    // Unplugged: the empty mount point stays, but it is not the folder.
    fs::rename(drive + "/photos", profile.root() + "/elsewhere");
    bookmarks.setMountTable(
        std::make_shared<FixedMountTable>(std::vector<MountEntry>{{"/", "/", 1, std::nullopt}}));
    fs::create_directory(drive + "/photos");
    EXPECT_EQ(*bookmarks.resolveBookmark("USB"), std::nullopt);
    EXPECT_EQ(rootNames(source), std::vector<std::string>{});

    // Back under another mount point.
    auto again = folder("run/media/DRIVE");
    fs::rename(profile.root() + "/elsewhere", again + "/photos");
    bookmarks.setMountTable(std::make_shared<FixedMountTable>(std::vector<MountEntry>{
        {"/", "/", 1, std::nullopt}, {again, "/", device, "DRIVE-UUID"}}));
    EXPECT_EQ(*bookmarks.resolveBookmark("USB"), again + "/photos");
    EXPECT_EQ(rootNames(source), std::vector<std::string>{"USB"});
}

TEST_F(Bookmarks, FolderWithoutUuidIsGoneWhenItsMountPointNoLongerCarriesIt) {
    auto mountPoint = folder("mnt/share");
    auto pictures = folder("mnt/share/pictures");
    auto device = deviceOf(mountPoint);
    bookmarks.setMountTable(std::make_shared<FixedMountTable>(std::vector<MountEntry>{
        {"/", "/", device, std::nullopt}, {mountPoint, "/", device, std::nullopt}}));
    ASSERT_TRUE(bookmarks.saveBookmark(pictures, "NET"));
    bookmarks.setMountTable(std::make_shared<FixedMountTable>(
        std::vector<MountEntry>{{"/", "/", device, std::nullopt}}));
    EXPECT_EQ(*bookmarks.resolveBookmark("NET"), std::nullopt);
}

TEST_F(Bookmarks, RootFoldersAreSortedWithoutCaseAndSkipVanishedFolders) {
    for (const char* name : {"b1", "A2", "a3", "gone"}) {
        ASSERT_TRUE(bookmarks.saveBookmark(folder(std::string("roots/") + name), name));
    }
    fs::remove(profile.root() + "/roots/gone");
    EXPECT_EQ(rootNames(source), (std::vector<std::string>{"A2", "a3", "b1"}));
}

TEST(SameFile, SameInodeOnTheSameDeviceIsTheSameFolder) {
    test::TestProfile profile;
    auto a = profile.root() + "/a";
    fs::create_directory(a);
    fs::create_directory(profile.root() + "/b");
    fs::create_directory_symlink(a, profile.root() + "/c");
    EXPECT_TRUE(FolderBookmark::sameFile(a, profile.root() + "/c"));
    EXPECT_TRUE(FolderBookmark::sameFile(a, a + "/."));
    EXPECT_FALSE(FolderBookmark::sameFile(a, profile.root() + "/b"));
    EXPECT_FALSE(FolderBookmark::sameFile(a, profile.root() + "/missing"));
}

} // namespace
} // namespace zeb
