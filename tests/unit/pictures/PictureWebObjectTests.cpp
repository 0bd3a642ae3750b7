/*
 * Drives the picture web object through the message-handler test harness. Each call is sent with
 * its own success, failure and extra-callback ids, and the main queue is pumped until an answer is
 * stored under one of them. The library joins a real folder source, bookmarked as LIB over a
 * temporary lib folder holding a.jpg and sub/b.jpg, with a scripted source under the Shotwell
 * prefix and a retained store. The tests cover browsing, failure codes, cached scaled renditions,
 * retaining across contexts, failing root folders and folder watching.
 */
#include "core/files/Hashing.h"
#include "core/queues/MainQueue.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "pictures/folders/FileSystemIdentifier.h"
#include "pictures/PictureWebObject.h"

#include "FolderSourceFixture.h"
#include "PictureFixtures.h"
#include "support/BridgeFakes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace zeb::test {
namespace {

using nlohmann::json;

// A library source that answers what the test says.
class ScriptedSource : public ImageSource {
public:
    // When set, rootItems answers this error instead of an empty list; the two identifier lookups
    // fail with pictureNotExists whatever is asked.
    std::optional<PictureError> failure;
    void rootItems(RootItemsCompletion completion) override {
        if (failure) {
            completion(*failure);
        } else {
            completion(std::vector<std::shared_ptr<ImageFolder>>{});
        }
    }
    void imageForIdentifier(const std::string& id, ImageCompletion completion) override {
        completion(PictureError{GeneralError::pictureNotExists, id});
    }
    void folderForIdentifier(const std::string& id, FolderCompletion completion) override {
        completion(PictureError{GeneralError::pictureNotExists, id});
    }
};

// Made before the message handler, which takes the web object at its construction.
struct PictureLibraryParts {
    // Builds a folder source over the shared bookmarks plus the scripted source under its prefix,
    // keeps the combined library in library, and wraps it in the web object. It runs inside
    // PictureObject's base initialiser; this works only because this struct is listed first, so
    // profile and scripted are already built.
    std::shared_ptr<WebObject> makeObject() {
        auto folders = std::make_shared<FileSystemImageSource>(BookmarkAccess::shared());
        auto platform = std::make_shared<PlatformPhotoLibrary>(
            folders, std::vector<PrefixedSource>{{"ZEShotwellSourcePrefix", scripted}});
        library = std::make_shared<ImageLibrary>(
            std::make_shared<RetainedImageSource>(*RetainedImageSource::defaultBaseURL()), platform);
        return std::make_shared<PictureWebObject>(library, nullptr);
    }

    TestProfile profile;
    std::shared_ptr<ScriptedSource> scripted = std::make_shared<ScriptedSource>();
    std::shared_ptr<ImageLibrary> library;
};

class PictureObject : public PictureLibraryParts, public MessageHandlerTest {
protected:
    // The mount table is set and the two fixtures are written, 800 by 600 and 20 by 10, before the
    // lib folder is bookmarked as LIB.
    PictureObject() : MessageHandlerTest({makeObject()}) {
        BookmarkAccess::shared().setMountTable(MountTable::system());
        fs::create_directories(profile.root() + "/lib/sub");
        PictureFixtures::writeJpeg(profile.root() + "/lib/a.jpg", 800, 600);
        PictureFixtures::writeJpeg(profile.root() + "/lib/sub/b.jpg", 20, 10);
        root = *BookmarkAccess::shared().saveBookmark(profile.root() + "/lib", "LIB");
    }

    int next = 0;
    // Calls the function and answers the number of the call: its ids are s<n>, f<n>, x<n>.
    std::string send(const std::string& function, const std::optional<json>& parameters = std::nullopt) {
        // Each call gets a fresh number, so an earlier call's answers never satisfy a later wait;
        // for example, the third call uses s3, f3 and x3.
        auto n = std::to_string(++next);
        json body{{"name", "picture." + function}, {"success", "s" + n}, {"failure", "f" + n},
                  {"extraCallback", "x" + n}};
        if (parameters) {
            // Parameters travel as JSON text inside the body, not as a nested object, so a string
            // parameter arrives quoted and escaped.
            body["parameters"] = parameters->dump();
        }
        call(body);
        return n;
    }
    // The first answer of the call, success or failure, as {"s": value} or {"f": value}.
    json result(const std::string& n, double seconds = 20) {
        json found;
        // Pumps the main queue until a success or failure answer is stored for n, or the seconds
        // run out. On timeout, found stays a null JSON value, which the removal test relies on.
        MainQueue::runUntil(
            [&] {
                for (const char* kind : {"s", "f"}) {
                    if (auto list = answers(kind + n); !list.empty()) {
                        found = json{{kind, list.front()}};
                        return true;
                    }
                }
                return false;
            },
            seconds);
        return found;
    }
    std::vector<json> allItems(const std::string& n) {
        MainQueue::runUntil(
            [&] {
                auto slices = answers("s" + n);
                // Items arrive in slices. Waiting stops once the last stored slice has isLast set
                // to the string true, and then the items of every slice are joined in order.
                return !slices.empty() && slices.back()["flags"]["isLast"] == "true";
            },
            20);
        std::vector<json> items;
        for (const auto& slice : answers("s" + n)) {
            items.insert(items.end(), slice["items"].begin(), slice["items"].end());
        }
        return items;
    }
    // Lists the LIB root and answers the id of the first entry with that name, or an empty string
    // when none matches; entries inside sub are not searched.
    std::string pictureId(const std::string& name) {
        for (const auto& item : allItems(send("getItems", json("ZEFileSystemSourcePrefix+LIB+")))) {
            if (item["name"] == name) {
                return item["id"];
            }
        }
        return {};
    }

    std::string root;
};

TEST_F(PictureObject, BrowsesRootFoldersCountsAndItems) {
    // Only the LIB bookmark yields a root, because the scripted source answers an empty list.
    auto roots = result(send("getRootFolders"));
    ASSERT_TRUE(roots.contains("s")) << roots;
    ASSERT_EQ(roots["s"].size(), 1u);
    EXPECT_EQ(roots["s"][0]["id"], "ZEFileSystemSourcePrefix+LIB+");
    EXPECT_EQ(roots["s"][0]["name"], "lib");
    EXPECT_EQ(roots["s"][0]["removable"], "true");

    EXPECT_EQ(result(send("getPictureCount", json("ZEFileSystemSourcePrefix+LIB+"))), json({{"s", 2}}));
    auto items = allItems(send("getItems", json("ZEFileSystemSourcePrefix+LIB+")));
    ASSERT_EQ(items.size(), 2u);
    std::set<std::string> types{items[0]["type"].get<std::string>(), items[1]["type"].get<std::string>()};
    EXPECT_EQ(types, (std::set<std::string>{"folder", "picture"}));
}

TEST_F(PictureObject, FailureAnswersFollowTheSourceAndTheParameters) {
    struct Case {
        std::string function;
        json parameters;
        int code;
    };
    // Each case pairs a call with the failure code it must answer. Unknown prefixes, parameters of
    // the wrong type or range, a bad address and unsafe context names give 12. Identifiers under a
    // known prefix that resolve to nothing give 200, and so does retainImage even with an unknown
    // prefix.
    const std::vector<Case> cases = {
        {"getPictureCount", "NoSuchPrefix+x+", 12},
        {"getItems", "NoSuchPrefix+x+", 12},
        {"checkImage", "NoSuchPrefix+1+1.0+x+y.jpg", 12},
        {"removeFolder", "NoSuchPrefix+x+", 12},
        {"watchFolder", "NoSuchPrefix+x+", 12},
        {"getPictureCount", "ZEFileSystemSourcePrefix+LIB+missing", 200},
        {"getItems", "ZEFileSystemSourcePrefix+NOPE+", 200},
        {"checkImage", "ZEFileSystemSourcePrefix+1+1.0+LIB+a.jpg", 200},
        {"checkImage", "ZEShotwellSourcePrefix+1", 200},
        {"loadImage", {{"imageID", "NoSuchPrefix+1"}, {"keepPng", false}}, 12},
        {"loadScaledImage",
         {{"imageID", "ZEFileSystemSourcePrefix+1+1.0+LIB+a.jpg"}, {"keepPng", false}, {"size", 10}},
         200},
        {"loadScaledImage", {{"imageID", "x"}, {"keepPng", false}, {"size", -3}}, 12},
        {"retainImage", {{"imageID", "NoSuchPrefix+1"}, {"context", "c"}}, 200},
        {"retainImage", {{"imageID", "ZEFileSystemSourcePrefix+1+1.0+LIB+gone.jpg"}, {"context", "c"}}, 200},
        {"getPictureCount", 5, 12},  // not a string
        {"loadImage", {{"keepPng", false}}, 12}, // no identifier
        {"importImage", {{"url", "not an address"}, {"headerFields", json::object()}, {"context", "c"}}, 12},
        // Contexts are plain folder names for every function that takes one.
        {"releaseImage", {{"imageID", "x"}, {"context", "../x"}}, 12},
        {"releaseImage", {{"imageID", "x"}, {"context", ".hidden"}}, 12},
        {"releaseImage", {{"imageID", "x"}, {"context", ""}}, 12},
        {"getRetainedImageInfo", {{"imageIDs", {"x"}}, {"context", "a/b"}}, 12},
    };
    // Each case waits up to 20 seconds for its own answer, and the streamed message shows which
    // call differed.
    for (const auto& c : cases) {
        EXPECT_EQ(result(send(c.function, c.parameters)), json({{"f", c.code}})) << c.function << " " << c.parameters;
    }
}

TEST_F(PictureObject, StringParametersAreJsonStringsSoQuotesAndBackslashesResolve) {
    // The file name holds a double quote and a backslash. Passing the id through json keeps both
    // intact, so checkImage finds the file.
    PictureFixtures::writeJpeg(profile.root() + "/lib/q\"b\\s.jpg", 8, 8);
    auto id = pictureId("q\"b\\s.jpg");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(result(send("checkImage", json(id))), json({{"s", true}}));
}

TEST_F(PictureObject, ScaledPictureWithChecksumAndSizeIsRenderedOnce) {
    auto id = pictureId("a.jpg");
    // Asking for 400.7 gives width 400, so the fraction is dropped. The 800 by 600 picture keeps
    // its shape at 400 by 300.
    auto first =
        result(send("loadScaledImageWithExtendedData", json{{"imageID", id}, {"keepPng", false}, {"size", 400.7}}));
    ASSERT_TRUE(first.contains("s")) << first;
    auto data = first["s"];
    EXPECT_EQ(data["resizedWidth"], 400);
    EXPECT_EQ(data["resizedHeight"], 300);
    std::string url = data["url"];
    ASSERT_NE(url.find("/_file"), std::string::npos);
    // The file's path is everything after /_file in the url, and its checksum and byte size must
    // equal what the answer reported.
    auto file = url.substr(url.find("/_file") + 6);
    EXPECT_TRUE(file.ends_with("highquality/400.jpg")) << file;
    EXPECT_EQ(data["checksum"], checksumOfFile(file));
    EXPECT_EQ(data["uploadSize"], fs::file_size(file));

    // A new rendition would be a new file renamed into place: a new inode.
    struct stat before {};
    stat(file.c_str(), &before);
    // Size 400 maps to the same cached file and url as 400.7 did, and the unchanged inode shows
    // the file was reused rather than written again.
    EXPECT_EQ(result(send("loadScaledImage", json{{"imageID", id}, {"keepPng", false}, {"size", 400}})),
              json({{"s", url}}));
    struct stat after {};
    stat(file.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    auto unscaled = result(send("loadImage", json{{"imageID", id}, {"keepPng", false}}));
    // The unscaled load answers a different file, under previews, not the highquality rendition.
    EXPECT_TRUE(unscaled["s"].get<std::string>().ends_with("previews/9223372036854775807.jpg")) << unscaled;
}

TEST_F(PictureObject, RetainsReleasesAndRetainsSeveralSkippingUnknownOnes) {
    auto a = pictureId("a.jpg");
    // Retaining into book makes it the only listed context. Info then reports the unknown id other
    // as not existing, and the call still succeeds.
    EXPECT_EQ(result(send("retainImage", json{{"imageID", a}, {"context", "book"}})), json({{"s", true}}));
    EXPECT_EQ(result(send("getRetainedImageContexts")), json({{"s", {"book"}}}));
    EXPECT_EQ(result(send("getRetainedImageInfo", json{{"imageIDs", {a, "other"}}, {"context", "book"}})),
              json({{"s", {{{"id", a}, {"exists", true}}, {{"id", "other"}, {"exists", false}}}}}));
    // The original gone, the retained copy still answers.
    fs::rename(profile.root() + "/lib/a.jpg", profile.root() + "/a.jpg");
    EXPECT_EQ(result(send("checkImage", json(a))), json({{"s", true}}));
    fs::rename(profile.root() + "/a.jpg", profile.root() + "/lib/a.jpg");

    PictureFixtures::writeJpeg(profile.root() + "/lib/c.jpg", 8, 8);
    auto c = pictureId("c.jpg");
    // A fresh context is set from a, an identifier naming no file, and c. The call still succeeds,
    // and its extra callback carries two progress answers, the second one being checked.
    auto n = send("setRetainedImages", json{{"imageIDs", {a, "ZEFileSystemSourcePrefix+1+1.0+LIB+gone.jpg", c}},
                                            {"context", "set"}});
    EXPECT_EQ(result(n), json({{"s", true}}));
    // Answers under x<n> hold this call's progress reports alone.
    auto progress = answers("x" + n);
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[1], (json{{"files_retained", 1}, {"total_files", 2}}));

    // After releasing a from book, info for book reports a as absent.
    EXPECT_EQ(result(send("releaseImage", json{{"imageID", a}, {"context", "book"}})), json({{"s", true}}));
    EXPECT_EQ(result(send("getRetainedImageInfo", json{{"imageIDs", {a}}, {"context", "book"}})),
              json({{"s", {{{"id", a}, {"exists", false}}}}}));
}

// The scripted source now fails, yet the LIB root alone is enough for success. Once the bookmark
// is deleted, no source gives a root and the call fails with 203.
TEST_F(PictureObject, RootFoldersFailOnlyWhenNoSourceGaveAny) {
    scripted->failure = PictureError{GeneralError::pictureAuthorizationDenied, "denied"};
    EXPECT_EQ(result(send("getRootFolders"))["s"].size(), 1u);
    BookmarkAccess::shared().deleteBookmarkWithName("LIB", true);
    EXPECT_EQ(result(send("getRootFolders")), json({{"f", 203}}));
}

TEST_F(PictureObject, WatchedFolderChangesReachThePageAndRemovalPostsTheNotification) {
    // Writing a file into the watched sub folder must produce, within five seconds, one
    // extra-callback answer carrying the watched folder's id.
    auto n = send("watchFolder", json("ZEFileSystemSourcePrefix+LIB+sub"));
    std::ofstream(profile.root() + "/lib/sub/new.jpg") << "x";
    MainQueue::runUntil([&] { return !answers("x" + n).empty(); }, 5);
    ASSERT_EQ(answers("x" + n).size(), 1u);
    EXPECT_EQ(answers("x" + n)[0]["id"], "ZEFileSystemSourcePrefix+LIB+sub");

    int posted = 0;
    // Counts root-item-change notifications as they are posted, on the posting thread.
    auto token = NotificationCenter::defaultCenter().addObserver(
        notification_names::imageLibraryRootItemsDidChange, NotificationCenter::Delivery::postingThread,
        [&](const Notification&) { ++posted; });
    auto removal = send("removeFolder", json("ZEFileSystemSourcePrefix+LIB+"));
    // removeFolder answers neither success nor failure within half a second, so result gives a
    // null value. Even so, the notification is posted once and no bookmark remains.
    EXPECT_EQ(result(removal, 0.5), json());
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(BookmarkAccess::shared().bookmarkNames(), std::vector<std::string>{});
    NotificationCenter::defaultCenter().removeObserver(token);
}

} // namespace
} // namespace zeb::test
