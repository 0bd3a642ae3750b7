/*
 * Checks two folder rules inside a TestProfile: where the pictures folder comes from, and which
 * leftovers TemporaryLeftovers::remove deletes from the temporary folder. GLib caches the
 * desktop's folder settings, so the cache is reloaded after every change to the settings file.
 */
#include "core/AppDirectories.h"
#include "core/files/FileContents.h"
#include "core/files/TemporaryLeftovers.h"
#include "support/TestProfile.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace zeb::test {
namespace {

// The desktop's folder settings are read from $XDG_CONFIG_HOME/user-dirs.dirs.
TEST(AppDirectoriesTest, ThePicturesFolderIsTheDesktopsOrElseHomePictures) {
    TestProfile profile;
    g_reload_user_special_dirs_cache();
    // With no settings file, the folder is Pictures in the home folder.
    EXPECT_EQ(AppDirectories::picturesDirectory(), std::string(g_get_home_dir()) + "/Pictures");

    profile.writeFile("XDG_CONFIG_HOME/user-dirs.dirs", "XDG_PICTURES_DIR=\"" + profile.root() + "/Bilder\"\n");
    g_reload_user_special_dirs_cache();
    EXPECT_EQ(AppDirectories::picturesDirectory(), profile.root() + "/Bilder");
    // Emptying the file and reloading restores the default for later tests.
    profile.writeFile("XDG_CONFIG_HOME/user-dirs.dirs", "");
    g_reload_user_special_dirs_cache();
}

TEST(TemporaryLeftoversTest, TransferItemsOfAnEarlierRunGoAndCachesStay) {
    TestProfile profile;
    auto folder = AppDirectories::temporary();
    // Names in UUID form, with or without .zip, and names prefixed download- or upload- count as
    // leftovers. The hashed file name and the imagesv2 folder are expected to stay.
    for (const char* name : {"0F8FAD5B-D9CB-469F-A165-70867728950E", "0F8FAD5B-D9CB-469F-A165-70867728950F.zip",
                             "download-Ab12Cd", "upload-xY34zW", "a1b2c3d4e5f6a7b8.png", "imagesv2/keep.jpg"}) {
        // writeFile takes a path under the profile root, so the root and its slash are cut from
        // the temporary folder's path.
        profile.writeFile(folder.substr(profile.root().size() + 1) + "/" + name, "x");
    }
    // A UUID-named folder with content inside shows that non-empty folders are removed too.
    std::filesystem::create_directories(folder + "/1C2D3E4F-D9CB-469F-A165-70867728950E/inner");
    TemporaryLeftovers::remove(folder);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, (std::set<std::string>{"a1b2c3d4e5f6a7b8.png", "imagesv2"}));
}

} // namespace
} // namespace zeb::test
