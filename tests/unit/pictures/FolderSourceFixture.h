#pragma once

#include "pictures/bookmarks/BookmarkAccess.h"
#include "pictures/folders/FileSystemImageSource.h"
#include "pictures/bookmarks/MountTable.h"

#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zeb::test {

// A mount table that lists what the test says, and counts how often it was read.
class FixedMountTable : public MountTable {
public:
    explicit FixedMountTable(std::vector<MountEntry> entries) : entries_(std::move(entries)) {}
    std::vector<MountEntry> mounts() const override {
        ++reads;
        return entries_;
    }
    std::uint64_t generation() const override { return generation_; }
    // Something was mounted or unmounted.
    void changed() { ++generation_; }

    mutable int reads = 0;

private:
    std::vector<MountEntry> entries_;
    std::uint64_t generation_ = 0;
};

// A profile with folders of its own and a bookmark store over the system's mounts.
class FolderSourceTest : public testing::Test {
protected:
    FolderSourceTest() { BookmarkAccess::shared().setMountTable(MountTable::system()); }
    ~FolderSourceTest() override { BookmarkAccess::shared().setMountTable(MountTable::system()); }

    // A folder below the profile, made with its parents.
    std::string folder(const std::string& relative) const {
        auto path = profile.root() + "/" + relative;
        std::filesystem::create_directories(path);
        return path;
    }
    std::string file(const std::string& relative, const std::string& contents = "x") const {
        return profile.writeFile(relative, contents);
    }

    TestProfile profile;
    BookmarkAccess& bookmarks = BookmarkAccess::shared();
    FileSystemImageSource source{bookmarks};
};

} // namespace zeb::test
