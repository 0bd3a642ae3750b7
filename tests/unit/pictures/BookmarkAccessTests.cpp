/*
 * Tests that bookmarks save a folder under a name and resolve it back to its current path, using
 * the fixture's bookmarks, source, profile, folder and file helpers. Cases cover removal,
 * symlinks, renames and changes of mounts. Most tests install a FixedMountTable so each test
 * decides which file systems are mounted where, with which device numbers and UUIDs. Swapping that
 * table between steps stands for plugging, unplugging or remounting a drive. Separate tests check
 * mount-info parsing, how device and inode numbers are read from a bookmark file, and sameFile.
 */
#include "pictures/bookmarks/BookmarkAccess.h"
#include "pictures/folders/FileSystemFolder.h"
#include "pictures/bookmarks/FolderBookmark.h"
#include "pictures/bookmarks/SystemMountTable.h"

#include "FolderSourceFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace zeb {
namespace {

using test::FixedMountTable;

// Gives the device number of path. A failed stat leaves the zero-initialised struct, so a missing
// path yields device 0.
dev_t deviceOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_dev;
}

// Reads the names right after rootItems returns, so callers rely on the callback having run by
// then. Each folder is cast to FileSystemFolder to get its bookmark name.
std::vector<std::string> rootNames(FileSystemImageSource& source) {
    std::vector<std::string> names;
    source.rootItems([&](auto folders) {
        for (auto& folder : *folders) {
            names.push_back(std::static_pointer_cast<FileSystemFolder>(folder)->bookmarkName());
        }
    });
    return names;
}

// Empty subclass so that TEST_F groups these tests under Bookmarks while using the
// FolderSourceTest fixture.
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
    // The symlinked path names the same directory, so saving under B2 hands back the existing name
    // B1 instead of adding a second bookmark.
    EXPECT_EQ(*bookmarks.saveBookmark(profile.root() + "/link", "B2"), "B1");
    EXPECT_EQ(bookmarks.bookmarkNames(), std::vector<std::string>{"B1"});

    // The expected result is false both here, where a bookmark is deleted, and below, where the
    // name is already gone. With false as the second argument the name leaves bookmarkNames, but a
    // deleted-bookmark file stays and still resolves.
    EXPECT_FALSE(bookmarks.deleteBookmarkWithName("B1", false));
    EXPECT_EQ(bookmarks.bookmarkNames(), std::vector<std::string>{});
    EXPECT_TRUE(bookmarks.deletedBookmarkFileURL("B1", true));
    EXPECT_EQ(*bookmarks.resolveBookmark("B1"), pictures);

    // With true the deleted file goes too, and the inner optional of the resolve result becomes
    // nullopt.
    EXPECT_FALSE(bookmarks.deleteBookmarkWithName("B1", true));
    EXPECT_EQ(*bookmarks.resolveBookmark("B1"), std::nullopt);
    // A missing bookmark is no failure.
    EXPECT_FALSE(bookmarks.deleteBookmarkWithName("B1", true));
}

TEST_F(Bookmarks, NamesThatLeaveTheBookmarkFolderAreRefused) {
    // Each of these is empty, names the bookmark folder or its parent, or holds a slash, so it
    // could point outside the bookmark folder and gets no file URL.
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

    // A rename inside one file system keeps the device and inode, and the bookmark is expected to
    // follow the folder to its new name.
    fs::rename(original, profile.root() + "/albums/summer 2026");
    EXPECT_EQ(*bookmarks.resolveBookmark("S"), profile.root() + "/albums/summer 2026");
}

// The name holds a single high byte that is not valid UTF-8. A fresh BookmarkAccess rereads the
// saved file, so the stored path must keep the exact bytes.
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
    // The drive entry carries the folder's real device number so the saved folder matches it. The
    // root entry uses device 1, which none of the test folders has.
    bookmarks.setMountTable(std::make_shared<FixedMountTable>(std::vector<MountEntry>{
        {"/", "/", 1, std::nullopt}, {drive, "/", device, "DRIVE-UUID"}}));
    ASSERT_TRUE(bookmarks.saveBookmark(drive + "/photos", "USB"));

    // Unplugged: the empty mount point stays, but it is not the folder.
    fs::rename(drive + "/photos", profile.root() + "/elsewhere");
    bookmarks.setMountTable(
        std::make_shared<FixedMountTable>(std::vector<MountEntry>{{"/", "/", 1, std::nullopt}}));
    fs::create_directory(drive + "/photos");
    EXPECT_EQ(*bookmarks.resolveBookmark("USB"), std::nullopt);
    // An unresolved bookmark is left out of the source's root items.
    EXPECT_EQ(rootNames(source), std::vector<std::string>{});

    // Back under another mount point.
    auto again = folder("run/media/DRIVE");
    // Same device and UUID under a new mount point, and the same path within the file system, so
    // the bookmark resolves there.
    fs::rename(profile.root() + "/elsewhere", again + "/photos");
    bookmarks.setMountTable(std::make_shared<FixedMountTable>(std::vector<MountEntry>{
        {"/", "/", 1, std::nullopt}, {again, "/", device, "DRIVE-UUID"}}));
    EXPECT_EQ(*bookmarks.resolveBookmark("USB"), again + "/photos");
    EXPECT_EQ(rootNames(source), std::vector<std::string>{"USB"});
}

TEST_F(Bookmarks, FolderWithoutUuidIsGoneWhenItsMountPointNoLongerCarriesIt) {
    // Without a UUID the folder is tied to its mount point. Once the table stops listing
    // /mnt/share, resolution fails even though the directory still exists.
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

// A btrfs subvolume's files report a device number of their own: the subvolume is known by the
// UUID of the drive and its folder within, wherever it or the whole file system is mounted.
TEST_F(Bookmarks, FolderOnASubvolumeIsFoundAfterARemount) {
    auto home = folder("home");
    folder("home/me/photos");
    auto device = deviceOf(home);
    bookmarks.setMountTable(std::make_shared<FixedMountTable>(std::vector<MountEntry>{
        {"/", "/", 1, std::nullopt}, {home, "/@home", device, "BTRFS-UUID"}}));
    ASSERT_TRUE(bookmarks.saveBookmark(home + "/me/photos", "HOME"));

    // The whole file system mounted elsewhere, the subvolume as a folder in it.
    auto pool = folder("mnt/pool");
    fs::rename(home, pool + "/@home");
    // The whole file system is mounted with root "/", so the subvolume path /@home/me/photos is
    // joined onto the pool mount point.
    bookmarks.setMountTable(std::make_shared<FixedMountTable>(std::vector<MountEntry>{
        {"/", "/", 1, std::nullopt}, {pool, "/", device, "BTRFS-UUID"}}));
    EXPECT_EQ(*bookmarks.resolveBookmark("HOME"), pool + "/@home/me/photos");

    // The subvolume alone under another mount point.
    auto again = profile.root() + "/srv/home";
    fs::create_directories(profile.root() + "/srv");
    fs::rename(pool + "/@home", again);
    // Mounted with root /@home again, the /@home prefix is stripped and the remainder /me/photos
    // is joined onto the new mount point.
    bookmarks.setMountTable(std::make_shared<FixedMountTable>(std::vector<MountEntry>{
        {"/", "/", 1, std::nullopt}, {again, "/@home", device, "BTRFS-UUID"}}));
    EXPECT_EQ(*bookmarks.resolveBookmark("HOME"), again + "/me/photos");
}

TEST_F(Bookmarks, AVanishedFolderIsSearchedForOncePerChangeOfTheMountTable) {
    auto drive = folder("media/drive");
    folder("media/drive/photos");
    auto table = std::make_shared<FixedMountTable>(std::vector<MountEntry>{
        {"/", "/", 1, std::nullopt}, {drive, "/", deviceOf(drive), "DRIVE-UUID"}});
    bookmarks.setMountTable(table);
    ASSERT_TRUE(bookmarks.saveBookmark(drive + "/photos", "USB"));
    fs::remove(drive + "/photos");

    EXPECT_EQ(*bookmarks.resolveBookmark("USB"), std::nullopt);
    // reads counts the FixedMountTable's reads of its mounts. After one failed search, further
    // resolves must not read the table again until it reports a change.
    auto searched = table->reads;
    EXPECT_GT(searched, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(*bookmarks.resolveBookmark("USB"), std::nullopt);
    }
    EXPECT_EQ(table->reads, searched);

    // changed bumps the table's generation, which permits one new search.
    table->changed();
    EXPECT_EQ(*bookmarks.resolveBookmark("USB"), std::nullopt);
    EXPECT_GT(table->reads, searched);

    // Back where it was, it is found without waiting for a mount.
    fs::create_directory(drive + "/photos");
    // The old location is checked without any change of mounts, so a folder that returns is found
    // straight away.
    EXPECT_EQ(*bookmarks.resolveBookmark("USB"), drive + "/photos");
}

TEST(SystemMountTable, EveryFileSystemThatCanBeMountedElsewhereHasAnIdentity) {
    const std::string mountInfo =
        "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "35 22 0:45 /@home /home rw,relatime shared:2 - btrfs /dev/sdb1 rw,subvol=/@home\n"
        "40 22 8:33 / /media/me/NTFS\\040Drive rw,nosuid shared:3 - fuseblk /dev/sdc1 rw,user_id=0\n"
        "41 22 0:50 / /mnt/share rw shared:4 - cifs //server/photos rw\n"
        "42 22 0:51 / /home/me/remote rw shared:5 - fuse.sshfs me@host:/photos rw\n"
        "43 22 0:52 / /run/user/1000/gvfs rw shared:6 - fuse.gvfsd-fuse gvfsd-fuse rw\n"
        "44 22 0:22 / /tmp rw shared:7 - tmpfs tmpfs rw\n"
        "45 22 8:49 / /media/me/CARD rw shared:8 - vfat /dev/sdd1 rw\n";
    std::map<std::string, std::string> drives = {
        {"/dev/sda2", "ROOT-UUID"}, {"/dev/sdb1", "BTRFS-UUID"}, {"/dev/sdc1", "NTFS-UUID"}};
    // The lookup maps a device path to its UUID. Sources it does not know, such as /dev/sdd1 and
    // tmpfs, get no UUID from it.
    auto entries = SystemMountTable::parse(mountInfo, [&](const std::string& path) -> std::optional<std::string> {
        auto found = drives.find(path);
        return found == drives.end() ? std::nullopt : std::optional<std::string>(found->second);
    });
    struct Expected {
        std::string mountPoint;
        std::string root;
        dev_t device;
        std::optional<std::string> identity;
    };
    // Rows come back in file order. The device comes from the major:minor field, and the \040
    // escape in a mount point becomes a space. cifs and FUSE mounts are identified by their type,
    // a colon and their source, e.g. "cifs" + ":" + "//server/photos". tmpfs and vfat without a
    // known UUID get nullopt.
    std::vector<Expected> expected = {
        {"/", "/", makedev(8, 2), "ROOT-UUID"},
        {"/home", "/@home", makedev(0, 45), "BTRFS-UUID"},
        {"/media/me/NTFS Drive", "/", makedev(8, 33), "NTFS-UUID"},
        {"/mnt/share", "/", makedev(0, 50), "cifs://server/photos"},
        {"/home/me/remote", "/", makedev(0, 51), "fuse.sshfs:me@host:/photos"},
        {"/run/user/1000/gvfs", "/", makedev(0, 52), "fuse.gvfsd-fuse:gvfsd-fuse"},
        {"/tmp", "/", makedev(0, 22), std::nullopt},
        {"/media/me/CARD", "/", makedev(8, 49), std::nullopt},
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].mountPoint);
        EXPECT_EQ(entries[i].mountPoint, expected[i].mountPoint);
        EXPECT_EQ(entries[i].root, expected[i].root);
        EXPECT_EQ(entries[i].device, expected[i].device);
        EXPECT_EQ(entries[i].uuid, expected[i].identity);
    }
}

TEST(SystemMountTable, ReadsThisProcessMountsAndSeesNoChangeWhereNoneHappened) {
    auto table = MountTable::system();
    auto entries = table->mounts();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const MountEntry& entry) {
        return entry.mountPoint == "/";
    }));
    // Nothing is mounted between the two calls, so the generation must read the same twice.
    auto generation = table->generation();
    EXPECT_EQ(table->generation(), generation);
}

TEST_F(Bookmarks, RootFoldersAreSortedWithoutCaseAndSkipVanishedFolders) {
    for (const char* name : {"b1", "A2", "a3", "gone"}) {
        ASSERT_TRUE(bookmarks.saveBookmark(folder(std::string("roots/") + name), name));
    }
    fs::remove(profile.root() + "/roots/gone");
    // The order ignores case, so A2 comes before a3 and a3 before b1. The removed "gone" folder is
    // skipped, not listed.
    EXPECT_EQ(rootNames(source), (std::vector<std::string>{"A2", "a3", "b1"}));
}

TEST(FolderBookmarkFile, OnlyWholeUnsignedDeviceAndInodeNumbersAreRead) {
    // Builds a bookmark file whose other fields are fixed, so only the device and inode texts vary
    // from case to case.
    auto file = [](const std::string& device, const std::string& inode) {
        return R"({"path":"L2E=","device":)" + device + R"(,"inode":)" + inode +
               R"(,"fileSystemUUID":null,"mountPoint":"Lw==","pathInFileSystem":"L2E="})";
    };
    struct Case {
        std::string device, inode;
        bool read;
    } cases[] = {
        {"2049", "12", true},
        {"0", "18446744073709551615", true},
        {"2049", "1222222222222222231073", false},
        {"1e30", "12", false},
        {"2049", "12.5", false},
        {"-1", "12", false},
        {"2049", "\"12\"", false},
    };
    for (const auto& c : cases) {
        auto bookmark = FolderBookmark::parse(file(c.device, c.inode));
        EXPECT_EQ(bookmark.has_value(), c.read) << c.device << " " << c.inode;
        if (bookmark && c.read) {
            // Printing the inode back must give the same text, so the number is not passed through
            // a double.
            EXPECT_EQ(std::to_string(bookmark->inode), c.inode);
        }
    }
}

TEST(SameFile, SameInodeOnTheSameDeviceIsTheSameFolder) {
    test::TestProfile profile;
    auto a = profile.root() + "/a";
    fs::create_directory(a);
    fs::create_directory(profile.root() + "/b");
    fs::create_directory_symlink(a, profile.root() + "/c");
    // sameFile compares device and inode, so a symlink and a trailing "/." match the folder. A
    // missing path compares unequal.
    EXPECT_TRUE(FolderBookmark::sameFile(a, profile.root() + "/c"));
    EXPECT_TRUE(FolderBookmark::sameFile(a, a + "/."));
    EXPECT_FALSE(FolderBookmark::sameFile(a, profile.root() + "/b"));
    EXPECT_FALSE(FolderBookmark::sameFile(a, profile.root() + "/missing"));
}

} // namespace
} // namespace zeb
