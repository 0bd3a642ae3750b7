/*
 * Tests the slicing and abort rules of ImageFolder listings with a synthetic CountingFolder, and
 * also covers the JSON forms of folders and pictures, folder icon storage, how often headers are
 * read, and WatchController replacement. CountingFolder hands startListing a lister that calls
 * beforeEntry before every append. It can also pause once on a shared Gate, which lets a test
 * start a second listing or release the folder while the first listing is mid-run. SliceCollector
 * records the item count and encoded flags of each slice and wakes its waiter when a last slice
 * arrives.
 */
#include "core/AppDirectories.h"
#include "core/files/Hashing.h"
#include "pictures/model/ImageFolder.h"
#include "pictures/model/ImageItemsResponse.h"
#include "pictures/folders/WatchController.h"

#include "PictureFixtures.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

namespace zeb {
namespace {

using test::FileImage;

// Holds a listing before one entry until released, so a second listing can start meanwhile.
struct Gate {
    // Set by the lister when it reaches the pause entry, so the test knows the listing is waiting
    // there.
    std::promise<void> reached;
    // The lister blocks on this promise until the test sets it.
    std::promise<void> release;
    // exchange lets only the first listing that reaches the pause entry stop there; later listings
    // of the same folder pass straight through.
    std::atomic<bool> used{false};
};

// A folder listing `count` pictures, pausing once at the gate before the entry `pauseAt`.
// The lister captures only values: the folder may be released while it runs.
class CountingFolder : public ImageFolder {
public:
    explicit CountingFolder(int count, int pauseAt = -1) : count_(count), pauseAt_(pauseAt) {}

    void items(ItemsCompletion completion) override {
        startListing(
            [count = count_, pauseAt = pauseAt_, gate = gate](ItemsSlicer& slicer) {
                for (int i = 0; i < count; ++i) {
                    if (i == pauseAt && !gate->used.exchange(true)) {
                        gate->reached.set_value();
                        gate->release.get_future().wait();
                    }
                    // When beforeEntry answers false, the lister stops without appending anything
                    // more. Both abort tests rely on this.
                    if (!slicer.beforeEntry()) {
                        return;
                    }
                    // Item i gets the identifier "p" followed by i, and no file path.
                    slicer.append(std::make_shared<FileImage>("p" + std::to_string(i), std::nullopt));
                }
            },
            std::move(completion));
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

private:
    int count_;
    int pauseAt_;
};

struct Slice {
    std::size_t items;
    nlohmann::json flags;
};

class SliceCollector {
public:
    ImageFolder::ItemsCompletion completion() {
        // The completion captures this, so the collector must outlive the listing; waitForLast
        // keeps it alive until the last slice has arrived.
        return [this](const ImageItemsResponse& response) {
            // The response is parsed from its encoded text, so flags are compared as they are
            // written: isLast and wasAborted as "true" or "false" strings, sliceCount as a number.
            auto json = nlohmann::json::parse(encodeValue(response));
            std::lock_guard lock(mutex_);
            slices_.push_back({json["items"].size(), json["flags"]});
            if (response.flags.isLast) {
                done_.notify_all();
            }
        };
    }
    std::vector<Slice> waitForLast() {
        std::unique_lock lock(mutex_);
        // Waits up to ten seconds for the newest slice to be flagged last. On a timeout the
        // expectation fails, but the slices received so far are still returned.
        bool finished = done_.wait_for(lock, std::chrono::seconds(10), [this] {
            return !slices_.empty() && slices_.back().flags["isLast"] == "true";
        });
        EXPECT_TRUE(finished);
        return slices_;
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<Slice> slices_;
};

TEST(ImageListing, SlicesOfFiftyEndWithExactlyOneLastSlice) {
    struct Case {
        int pictures;
        std::vector<std::size_t> sliceSizes;
    };
    // Zero pictures still give one empty last slice. 51 pictures give 50 then 1, and 120 give 50,
    // 50, 20.
    const Case cases[] = {{0, {0}}, {50, {50}}, {51, {50, 1}}, {120, {50, 50, 20}}};
    for (const auto& c : cases) {
        auto folder = std::make_shared<CountingFolder>(c.pictures);
        SliceCollector collector;
        folder->items(collector.completion());
        auto slices = collector.waitForLast();
        ASSERT_EQ(slices.size(), c.sliceSizes.size()) << c.pictures;
        for (std::size_t i = 0; i < slices.size(); ++i) {
            bool last = i + 1 == slices.size();
            EXPECT_EQ(slices[i].items, c.sliceSizes[i]) << c.pictures;
            // Slice i carries sliceCount i + 1, so counting starts at 1.
            EXPECT_EQ(slices[i].flags, (nlohmann::json{{"isLast", last ? "true" : "false"},
                                                       {"wasAborted", "false"},
                                                       {"sliceCount", i + 1}}))
                << c.pictures;
        }
    }
}

TEST(ImageListing, ASecondListingAbortsTheFirst) {
    // 80 pictures, pausing before entry 60; by then entries 0 to 49 have already gone out as a
    // full slice.
    auto folder = std::make_shared<CountingFolder>(80, 60);
    SliceCollector first;
    folder->items(first.completion());
    folder->gate->reached.get_future().wait();
    SliceCollector second;
    // The second listing starts while the first is waiting at the gate. The gate is already used,
    // so the second listing does not pause.
    folder->items(second.completion());
    folder->gate->release.set_value();

    // After the gate is released, the first listing's beforeEntry at entry 60 answers false. Its
    // last slice therefore holds entries 50 to 59 and is marked aborted.
    auto slices = first.waitForLast();
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].items, 50u);
    EXPECT_EQ(slices[1].items, 10u);
    EXPECT_EQ(slices[1].flags, (nlohmann::json{{"isLast", "true"}, {"wasAborted", "true"}, {"sliceCount", 2}}));
    auto secondSlices = second.waitForLast();
    // The second listing delivers all 80 pictures as 50 and 30, and is not aborted.
    EXPECT_EQ(secondSlices.size(), 2u);
    EXPECT_EQ(secondSlices.back().flags["wasAborted"], "false");
}

TEST(ImageListing, ReleasedFolderCancelsItsListing) {
    auto folder = std::make_shared<CountingFolder>(10, 5);
    auto gate = folder->gate;
    SliceCollector collector;
    folder->items(collector.completion());
    gate->reached.get_future().wait();
    // The last reference to the folder is dropped while the lister is paused. The lister holds
    // only copies and the gate, so it resumes, and its next beforeEntry ends the listing with 5
    // items in one aborted last slice.
    folder.reset();
    gate->release.set_value();
    auto slices = collector.waitForLast();
    ASSERT_EQ(slices.size(), 1u);
    EXPECT_EQ(slices[0].items, 5u);
    EXPECT_EQ(slices[0].flags["wasAborted"], "true");
}

TEST(ImageJSON, FolderAndPictureForms) {
    test::TestProfile profile;
    ImageFolder folder;
    folder.setIdentifier("ZEFileSystemSourcePrefix+B+");
    auto json = jsonOfFolder(folder);
    // Apart from the identifier, every field holds its default: empty name and icon, and removable
    // written as the string "false".
    EXPECT_EQ(json.dump(), R"({"type":"folder","id":"ZEFileSystemSourcePrefix+B+","name":"","icon":"",)"
                           R"("removable":"false"})");

    FileImage missing("X", std::nullopt);
    auto picture = jsonOfPicture(missing);
    // A picture without a file still has a full form: image/jpeg, zero size and dimensions,
    // orientation 1, and null dates.
    EXPECT_EQ(picture.dump(), R"({"type":"picture","id":"X","name":"","mimeType":"image/jpeg","filesize":0,)"
                              R"("dimensionX":0,"dimensionY":0,"exifDate":null,"orientation":1,)"
                              R"("lastModified":null})");

    auto path = profile.root() + "/dated.jpg";
    test::PictureFixtures::writeJpeg(path, 8, 6, 1, "2021:03:04 05:06:07");
    FileImage dated("D", path);
    auto datedJson = jsonOfPicture(dated);
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so 121 and 2 mean 2021 and March. tm_isdst of -1
    // lets mktime decide daylight saving. The EXIF date is therefore read as local time and
    // written in milliseconds.
    local.tm_year = 121, local.tm_mon = 2, local.tm_mday = 4, local.tm_hour = 5, local.tm_min = 6, local.tm_sec = 7;
    local.tm_isdst = -1;
    EXPECT_EQ(datedJson["exifDate"], static_cast<double>(std::mktime(&local)) * 1000);
    EXPECT_EQ(datedJson["name"], "dated.jpg");
    EXPECT_EQ(datedJson["dimensionX"], 8);
    EXPECT_TRUE(datedJson["lastModified"].is_number());
}

TEST(ImageFolderIcon, StoredUnderTheIdentifiersDigest) {
    test::TestProfile profile;
    ImageFolder folder;
    folder.setIdentifier("ZEFileSystemSourcePrefix+B+x");
    // Before any icon is stored, iconURL answers a result holding an empty optional.
    EXPECT_EQ(*folder.iconURL(true), std::nullopt);
    // The icon is stored under the temporary directory in "icons", named by the hashed key of the
    // folder's identifier.
    auto stored = folder.storeIcon(std::string("\x89PNG"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, AppDirectories::temporary() + "/icons/" + hashedKey("ZEFileSystemSourcePrefix+B+x") + ".png");
    EXPECT_EQ(*folder.iconURL(true), stored);
    // Storing no bytes answers nullopt.
    EXPECT_EQ(folder.storeIcon(std::nullopt), std::nullopt);
    EXPECT_EQ(jsonOfFolder(folder)["icon"], ""); // the base folder has no icon of its own
}

TEST(ImageJSON, NamesThatAreNotUTF8AreLeftOutOfTheSlice) {
    ImageItemsResponse response;
    response.items.push_back(std::make_shared<FileImage>("good", std::nullopt));
    // This name is not valid UTF-8, so only the "good" item survives encoding.
    response.items.push_back(std::make_shared<FileImage>(std::string("bad\xff"), std::nullopt));
    response.flags = {3, true, false};
    auto json = nlohmann::json::parse(encodeValue(response));
    ASSERT_EQ(json["items"].size(), 1u);
    EXPECT_EQ(json["items"][0]["id"], "good");
    EXPECT_EQ(json["flags"]["isLast"], "true");
}

TEST(ImageJSON, PictureWithoutCaptureDateKeepsOneStableDate) {
    test::TestProfile profile;
    auto path = profile.root() + "/plain.jpg";
    test::PictureFixtures::writeJpeg(path, 4, 4);
    // Clearing the metadata cache before each read makes the second date come from the file again.
    // With no capture date, both reads must still give the same value.
    Image::metaDataCache().removeAll();
    FileImage picture("plain", path);
    auto first = picture.exifDate();
    Image::metaDataCache().removeAll();
    auto second = FileImage("plain", path).exifDate();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
}

// Listings write their picture items directly; what they write is what the JSON library writes,
// and what it refuses (text that is not UTF-8) they leave out.
TEST(ImageJSON, AListedPictureIsWrittenAsTheJsonLibraryWritesIt) {
    test::TestProfile profile;
    auto dated = profile.root() + "/dated.jpg";
    test::PictureFixtures::writeJpeg(dated, 8, 4, 6, "2021:03:04 05:06:07");
    auto old = profile.root() + "/old.jpg";
    test::PictureFixtures::writeJpeg(old, 8, 4, 1, "1960:01:01 00:00:00");
    // The file name holds a quote, a backslash, a tab, DEL and a two-byte UTF-8 character, to
    // exercise escaping.
    auto odd = profile.root() + "/a \"b\" \\c\td\x7f\xc3\xa9.png";
    test::PictureFixtures::writePng(odd, 4, 4, false);
    std::string controls;
    // Every control character from 1 to 31.
    for (char c = 1; c < 0x20; ++c) {
        controls += c;
    }
    std::vector<std::string> identifiers = {"plain", "quote\"back\\slash/", controls,
                                            "caf\xc3\xa9 \xf0\x9f\x93\xb7", "\x7f"};
    // The missing file adds the form with null dates to the comparison.
    for (const auto& path : {dated, old, odd, profile.root() + "/missing.jpg"}) {
        for (const auto& identifier : identifiers) {
            FileImage picture(identifier, path);
            auto written = textOfPicture(picture);
            ASSERT_TRUE(written) << path;
            // textOfPicture must match the library's own output byte for byte.
            EXPECT_EQ(*written, jsonOfPicture(picture).dump()) << path;
        }
    }
    for (const char* notUtf8 : {"caf\xe9", "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80"}) {
        FileImage picture(notUtf8, dated);
        EXPECT_FALSE(textOfPicture(picture)) << notUtf8;
        // With its default error handling the library's dump throws type_error on text that is not
        // UTF-8, while textOfPicture answers empty instead.
        EXPECT_THROW((void)jsonOfPicture(picture).dump(), nlohmann::json::type_error) << notUtf8;
    }
}

// Counts how often the header is read.
class CountingImage : public FileImage {
public:
    using FileImage::FileImage;
    // Counts each header read, then delegates to FileImage.
    std::optional<PictureProperties> imageProperties() const override {
        ++reads;
        return FileImage::imageProperties();
    }
    mutable int reads = 0;
};

TEST(ImageJSON, AListedPictureHasItsHeaderReadOnce) {
    test::TestProfile profile;
    for (bool sizeFirst : {true, false}) {
        // A file of its own each time: the picture index would answer for the same file.
        auto path = profile.root() + "/turned" + std::to_string(sizeFirst) + ".jpg";
        test::PictureFixtures::writeJpeg(path, 8, 4, 6, "2021:03:04 05:06:07");
        Image::metaDataCache().removeAll();
        CountingImage picture("turned", path);
        // With sizeFirst false, the size stays default until it is read after the date, so both
        // read orders are covered.
        auto size = sizeFirst ? picture.pixelSize() : PixelSize{};
        auto date = picture.exifDate();
        size = picture.pixelSize();
        // Orientation 6 turns the stored 8x4 picture upright as 4x8.
        EXPECT_EQ(size, (PixelSize{4, 8})) << sizeFirst;
        ASSERT_TRUE(date) << sizeFirst;
        std::tm local{};
        local.tm_year = 121, local.tm_mon = 2, local.tm_mday = 4, local.tm_hour = 5, local.tm_min = 6,
        local.tm_sec = 7, local.tm_isdst = -1;
        // exifDate itself is in seconds, while the JSON form multiplies by 1000.
        EXPECT_EQ(*date, static_cast<double>(std::mktime(&local))) << sizeFirst;
        // A single header read serves both the size and the date, whichever is asked for first.
        EXPECT_EQ(picture.reads, 1) << sizeFirst;
    }
}

class TestWatcher : public Watcher {
public:
    explicit TestWatcher(bool& stopped) : stopped_(stopped) {}
    // Setting the flag on destruction shows the test when the controller has dropped a watcher.
    ~TestWatcher() override { stopped_ = true; }

private:
    // Refers to the test's bool, so the test must destroy the watcher before that bool goes out of
    // scope.
    bool& stopped_;
};

TEST(WatchController, WatchingASecondFolderStopsTheFirst) {
    bool firstStopped = false;
    bool secondStopped = false;
    WatchController::shared().setCurrentWatcher(std::make_unique<TestWatcher>(firstStopped));
    WatchController::shared().setCurrentWatcher(std::make_unique<TestWatcher>(secondStopped));
    EXPECT_TRUE(firstStopped);
    EXPECT_FALSE(secondStopped);
    // Clearing the current watcher destroys the second one while its flag still exists.
    WatchController::shared().setCurrentWatcher(nullptr);
    EXPECT_TRUE(secondStopped);
}

} // namespace
} // namespace zeb
