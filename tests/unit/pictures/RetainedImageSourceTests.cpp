/*
 * Exercises the retained store, which keeps copies of pictures in one folder per context under a
 * base folder, each copy named by hashedKey of the picture's identifier. The fixture writes source
 * pictures under their hashed names, and retain turns the store's completion into a return value.
 * The tests cover copying and then hard-linking across contexts, refusing context names that leave
 * the store, and replacing a context's set with retainMultiple. They also check that a failure
 * leaves no partial files and that a second store or a fresh index reads the same folder.
 */
#include "pictures/retained/RetainedImageSource.h"

#include "core/files/Hashing.h"

#include "PictureFixtures.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;

namespace zeb {
namespace {

using test::FileImage;

// Answers 0 when stat fails, so any two missing paths compare equal.
ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class RetainedStore : public testing::Test {
protected:
    std::shared_ptr<Image> picture(const std::string& identifier, const std::string& contents) {
        auto path = profile.writeFile("pictures/" + hashedKey(identifier), contents);
        return std::make_shared<FileImage>(identifier, path);
    }
    std::string stored(const std::string& context, const std::string& identifier) const {
        return store.baseURL() + "/" + context + "/" + hashedKey(identifier);
    }
    PictureResult<std::shared_ptr<Image>> retain(const std::shared_ptr<Image>& image, const std::string& context) {
        // The store must call the completion before retain returns, since answer is read right
        // after.
        std::optional<PictureResult<std::shared_ptr<Image>>> answer;
        store.retain(image, context, [&](auto result) { answer.emplace(std::move(result)); });
        return *answer;
    }

    test::TestProfile profile;
    RetainedImageSource store{*RetainedImageSource::defaultBaseURL()};
};

TEST_F(RetainedStore, RetainCopiesThenLinksAndSurvivesTheOriginal) {
    auto p = picture("ZEFileSystemSourcePrefix+3+1.0+B+p.jpg", "one");
    ASSERT_TRUE(retain(p, "A"));
    EXPECT_EQ(test::PictureFixtures::decode(stored("A", p->identifier())), std::nullopt); // bytes unchanged
    std::ifstream copy(stored("A", p->identifier()));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "one");

    ASSERT_TRUE(retain(p, "B"));
    // Retaining into a second context hard-links the first copy, so both paths share one inode.
    // Retaining into A again keeps the link count at 2.
    EXPECT_EQ(inodeOf(stored("A", p->identifier())), inodeOf(stored("B", p->identifier())));
    ASSERT_TRUE(retain(p, "A")); // already there: nothing changes
    EXPECT_EQ(fs::hard_link_count(stored("A", p->identifier())), 2u);

    // With the source file gone, the store still finds the picture by its identifier and names it
    // by the hashed key.
    fs::remove(*p->url());
    auto found = store.retainedImage(p->identifier());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->identifier(), p->identifier());
    EXPECT_EQ(found->name(), hashedKey(p->identifier()));

    store.releaseImage(p->identifier(), "A");
    EXPECT_FALSE(fs::exists(stored("A", p->identifier())));
    EXPECT_TRUE(fs::exists(stored("B", p->identifier())));
    store.releaseImage(p->identifier(), "A"); // only logs
    ASSERT_TRUE(store.retainedImage(p->identifier()));
    // Releasing the last context removes the last copy, so the picture is no longer retained
    // anywhere.
    store.releaseImage(p->identifier(), "B");
    EXPECT_FALSE(store.retainedImage(p->identifier()));
}

TEST_F(RetainedStore, ContextsThatLeaveTheStoreAreRefused) {
    auto p = picture("P", "bytes");
    // Each name fails with inputInvalid, both for retaining and for info. None of them creates a
    // folder outside the base or any context.
    for (const char* context : {"..", "../outside", "a/b", ".hidden", ""}) {
        auto result = retain(p, context);
        ASSERT_FALSE(result) << context;
        EXPECT_EQ(result.error().code, GeneralError::inputInvalid) << context;
        EXPECT_FALSE(store.retainedImageInfo({"P"}, context)) << context;
    }
    EXPECT_FALSE(fs::exists(fs::path(store.baseURL()).parent_path() / "outside"));
    EXPECT_TRUE(store.contexts().empty());
}

TEST_F(RetainedStore, RetainMultipleKeepsExactlyTheGivenPictures) {
    auto p = picture("P", "p");
    auto q = picture("Q", "q");
    auto r = picture("R", "r");
    ASSERT_TRUE(retain(p, "A"));
    ASSERT_TRUE(retain(r, "A"));
    std::mutex mutex;
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    // A held p and r. Retaining p, q and s leaves exactly the given set, so r is dropped from A
    // and, as no other context held it, from the store. Progress arrives once per picture as index
    // and total; it is guarded by a mutex and sorted, so the order of calls does not matter.
    auto failure = store.retainMultiple({p, q, picture("S", "s")}, "A", [&](std::size_t i, std::size_t n) {
        std::lock_guard lock(mutex);
        progress.emplace_back(i, n);
    });
    ASSERT_FALSE(failure) << failure->description;
    EXPECT_TRUE(fs::exists(stored("A", "P")));
    EXPECT_TRUE(fs::exists(stored("A", "Q")));
    EXPECT_FALSE(fs::exists(stored("A", "R")));
    std::sort(progress.begin(), progress.end());
    EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}, {1, 3}, {2, 3}}));
    EXPECT_FALSE(store.retainedImage("R"));

    auto infos = store.retainedImageInfo({"P", "X"}, "A");
    ASSERT_TRUE(infos);
    // Info keeps the order asked and marks unknown ids as not existing. The keys print sorted
    // because nlohmann::json objects order their keys.
    EXPECT_EQ(nlohmann::json(*infos).dump(), R"([{"exists":true,"id":"P"},{"exists":false,"id":"X"}])");
}

TEST_F(RetainedStore, RetainMultipleWithAMissingPictureFailsWithoutCleanup) {
    auto p = picture("P", "p");
    ASSERT_TRUE(retain(picture("R", "r"), "A"));
    auto missing = std::make_shared<FileImage>("M", profile.root() + "/gone.jpg");
    // One missing source fails the whole call with pictureReservationError, a null progress
    // callback being accepted. r stays in A, and no hidden temporary copy is left behind.
    auto failure = store.retainMultiple({p, missing}, "A", nullptr);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, GeneralError::pictureReservationError);
    EXPECT_TRUE(fs::exists(stored("A", "R")));
    EXPECT_FALSE(fs::exists(stored("A", "M")));
    for (const auto& entry : fs::directory_iterator(store.baseURL() + "/A")) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << "temporary copy left behind";
    }
}

TEST_F(RetainedStore, ContextsListVisibleEntriesAndEveryStoreObjectSeesTheSamePictures) {
    ASSERT_TRUE(retain(picture("P", "p"), "A"));
    ASSERT_TRUE(retain(picture("Q", "q"), "B"));
    // A hidden folder in the base is not listed as a context.
    fs::create_directories(store.baseURL() + "/.DS");
    auto contexts = store.contexts();
    std::sort(contexts.begin(), contexts.end());
    EXPECT_EQ(contexts, (std::vector<std::string>{"A", "B"}));

    // A second store object over the same folder sees the same pictures, also later ones.
    RetainedImageSource other(store.baseURL());
    ASSERT_TRUE(other.retainedImage("Q"));
    EXPECT_EQ(*other.retainedImage("Q")->url(), stored("B", "Q"));
    EXPECT_FALSE(other.retainedImage("Z"));
    ASSERT_TRUE(retain(picture("Z", "z"), "B"));
    // The other store sees Z, retained after it was made.
    EXPECT_TRUE(other.retainedImage("Z"));

    // What an earlier run left is read from the folder, hidden entries left out.
    std::ofstream(store.baseURL() + "/B/.partial") << "x";
    RetainedIndex fresh(store.baseURL());
    // contextsHolding answers the context folders that hold a file with that hashed name.
    EXPECT_EQ(fresh.contextsHolding(hashedKey("Q")), std::vector<std::string>{"B"});
    EXPECT_TRUE(fresh.contextsHolding(".partial").empty());
}

} // namespace
} // namespace zeb
