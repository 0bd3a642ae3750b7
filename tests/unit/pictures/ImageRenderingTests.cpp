/*
 * Tests how FileImage renditions are produced and cached: orientation, scaling, output format and
 * software tag, choice of an existing source file, failures and their logging, colour profiles,
 * HEIF thumbnails, non-regular files, rendition size checks, and the RenditionCache's size limit
 * and version reset. renditionOf turns the callback-based rendition call into a blocking one
 * through a promise, so each test reads the result in line. PictureFixtures writes the source
 * files and decodes the renditions the tests inspect.
 */
#include "pictures/render/DecodeFailures.h"
#include "pictures/model/Image.h"
#include "pictures/render/ImageRenderer.h"
#include "pictures/render/RenditionCache.h"
#include "pictures/render/VipsRuntime.h"
#include "core/DeviceStorageManager.h"
#include "core/files/Hashing.h"

#include "PictureFixtures.h"
#include "support/LogLines.h"
#include "support/StuckFifo.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>

namespace fs = std::filesystem;

namespace zeb {
namespace {

using test::FileImage;
using test::PictureFixtures;

// The callback may run on another thread; get blocks until it has set the value. That is why
// capturing the promise by reference holds, as long as the callback runs once.
PictureResult<std::string> renditionOf(Image& image, std::int64_t size, bool preview, bool keepPng) {
    std::promise<PictureResult<std::string>> result;
    image.rendition(size, preview, keepPng, [&](const PictureResult<std::string>& r) { result.set_value(r); });
    return result.get_future().get();
}

class ImageRendering : public testing::Test {
protected:
    std::string fixture(const std::string& name) const { return profile.root() + "/" + name; }
    test::TestProfile profile;
};

TEST_F(ImageRendering, OrientationIsAppliedToPixelsAndSizes) {
    // Stored 40x20, white left half. Where the white half ends up after turning upright:
    struct Case {
        int orientation;
        int width, height;
        int whiteX, whiteY; // a point that must be white in the rendition
        int blackX, blackY; // one that must be black
    };
    // Orientation 1 is unchanged and 3 turns the picture half a turn, moving the white half right.
    // Orientations 6 and 8 are quarter turns that swap width and height, bringing the white half
    // to the top or the bottom.
    const Case cases[] = {
        {1, 40, 20, 5, 10, 35, 10},
        {3, 40, 20, 35, 10, 5, 10},
        {6, 20, 40, 10, 5, 10, 35},
        {8, 20, 40, 10, 35, 10, 5},
    };
    for (const auto& c : cases) {
        auto path = fixture("o" + std::to_string(c.orientation) + ".jpg");
        PictureFixtures::writeJpeg(path, 40, 20, c.orientation);
        auto image = std::make_shared<FileImage>("orientation" + std::to_string(c.orientation), path);
        EXPECT_EQ(image->pixelSize(), (PixelSize{c.width, c.height})) << c.orientation;
        // Both unscaled and 1000, which is larger than either side, so neither request scales the
        // picture.
        for (std::int64_t size : {Image::unscaledSize, std::int64_t{1000}}) {
            auto rendition = renditionOf(*image, size, false, false);
            ASSERT_TRUE(rendition) << rendition.error().description;
            auto decoded = PictureFixtures::decode(*rendition);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->width, c.width) << c.orientation;
            EXPECT_EQ(decoded->height, c.height) << c.orientation;
            // Renditions are stored with orientation 1, because their pixels are already turned
            // upright.
            EXPECT_EQ(decoded->orientation, 1) << c.orientation;
            EXPECT_GT(PictureFixtures::pixel(*rendition, c.whiteX, c.whiteY), 200) << c.orientation;
            EXPECT_LT(PictureFixtures::pixel(*rendition, c.blackX, c.blackY), 50) << c.orientation;
        }
    }
}

TEST_F(ImageRendering, ScalesDownNeverUpAndWritesJpegWithOurSoftwareTag) {
    auto path = fixture("big.jpg");
    PictureFixtures::writeJpeg(path, 400, 300);
    auto image = std::make_shared<FileImage>("big", path);
    // A size-100 preview of a 400x300 picture gets 100 on the longer side and 300*100/400 = 75 on
    // the other. It is named "100.jpg" and stored in the previews folder.
    auto small = renditionOf(*image, 100, true, false);
    ASSERT_TRUE(small) << small.error().description;
    EXPECT_EQ(fs::path(*small).filename(), "100.jpg");
    EXPECT_NE(small->find("/previews/"), std::string::npos);
    auto decoded = PictureFixtures::decode(*small);
    EXPECT_EQ(decoded->width, 100);
    EXPECT_EQ(decoded->height, 75);
    EXPECT_EQ(decoded->loader, "jpegload");
    EXPECT_NE(decoded->software.find("ZebTest 3.2.1"), std::string::npos) << decoded->software;

    // 5000 is larger than the picture, which keeps its width of 400 and is never scaled up.
    auto large = renditionOf(*image, 5000, false, false);
    ASSERT_TRUE(large);
    EXPECT_EQ(PictureFixtures::decode(*large)->width, 400);
}

TEST_F(ImageRendering, PngIsKeptWithItsAlphaOnlyWhenAskedAndOnlyForRealPng) {
    auto path = fixture("alpha.png");
    PictureFixtures::writePng(path, 40, 20, true);
    auto image = std::make_shared<FileImage>("alpha", path);

    // With keepPng set, the 40x20 PNG halves to 20x10 and keeps four bands, with the opaque left
    // half and the transparent right half where they were.
    auto kept = renditionOf(*image, 20, false, true);
    ASSERT_TRUE(kept) << kept.error().description;
    EXPECT_EQ(fs::path(*kept).extension(), ".png");
    auto decoded = PictureFixtures::decode(*kept);
    EXPECT_EQ(decoded->loader, "pngload");
    EXPECT_EQ(decoded->bands, 4);
    EXPECT_LT(PictureFixtures::alphaAt(*kept, 15, 5), 10);
    EXPECT_GT(PictureFixtures::alphaAt(*kept, 2, 5), 245);

    auto flattened = renditionOf(*image, 20, false, false);
    ASSERT_TRUE(flattened);
    EXPECT_EQ(fs::path(*flattened).extension(), ".jpg");
    EXPECT_EQ(PictureFixtures::decode(*flattened)->loader, "jpegload");

    // JPEG bytes under a ".png" name stay JPEG, named after what they are.
    auto disguised = fixture("disguised.png");
    PictureFixtures::writeJpeg(disguised, 40, 20);
    auto impostor = std::make_shared<FileImage>("disguised", disguised);
    // outputExtension follows what the bytes are rather than the file name.
    EXPECT_EQ(impostor->outputExtension(true), "jpg");
}

TEST_F(ImageRendering, ChoosesTheSmallestLargerRenditionOfTheSameType) {
    auto path = fixture("source.png");
    PictureFixtures::writePng(path, 40, 20, false);
    auto image = std::make_shared<FileImage>("choice", path);
    // cacheURL for size 1 gives a path whose parent is the full-quality folder (or, with preview
    // set, the previews folder).
    auto highquality = fs::path(*image->cacheURL(1, false, false)).parent_path();
    auto previews = fs::path(*image->cacheURL(1, true, false)).parent_path();
    for (const char* name : {"200.jpg", "500.jpg", "1000.jpg", "400.png", "9223372036854775807.jpg", "x.jpg"}) {
        std::ofstream(highquality / name) << "x";
    }
    struct Case {
        std::int64_t size;
        bool keepPng;
        bool preview;
        std::string expected; // file name, or "own" for the picture's file
    };
    // At 1000 the existing 1000.jpg is passed over for the picture's own file. At 450 with
    // keepPng, 400.png is too small and JPEGs are not eligible, so the own file serves.
    const Case cases[] = {
        {300, false, false, "500.jpg"},
        {1000, false, false, "own"},
        {300, false, true, "500.jpg"}, // no previews: the full-quality renditions serve
        {300, true, false, "400.png"}, // a PNG output never scales from a JPEG rendition
        {450, true, false, "own"},
        {199, false, false, "200.jpg"},
    };
    for (const auto& c : cases) {
        auto best = image->bestSourceURL(c.size, c.keepPng, c.preview);
        ASSERT_TRUE(best) << best.error().description;
        // The result holds an optional path, which must be set here.
        ASSERT_TRUE(*best);
        auto expected = c.expected == "own" ? path : (highquality / c.expected).string();
        EXPECT_EQ(**best, expected) << c.size << " keepPng " << c.keepPng << " preview " << c.preview;
    }
    // Once a preview rendition exists, a preview request takes 600.jpg from the previews folder
    // over the full-quality 500.jpg.
    std::ofstream(previews / "600.jpg") << "x";
    EXPECT_EQ(**image->bestSourceURL(300, false, true), (previews / "600.jpg").string());
}

TEST_F(ImageRendering, FailuresAnswerWithoutLeavingFiles) {
    auto corrupt = fixture("corrupt.jpg");
    PictureFixtures::writeJpeg(corrupt, 64, 64);
    // Cutting the file to 200 bytes leaves a JPEG that cannot be decoded.
    fs::resize_file(corrupt, 200);
    auto svg = fixture("drawing.svg");
    std::ofstream(svg) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)";
    struct Case {
        std::string identifier;
        std::optional<std::string> path;
        GeneralError code;
    };
    const Case cases[] = {
        {"corrupt", corrupt, GeneralError::io},
        {"svg", svg, GeneralError::io},
        {"nofile", std::nullopt, GeneralError::pictureNotExists},
    };
    for (const auto& c : cases) {
        auto image = std::make_shared<FileImage>(c.identifier, c.path);
        auto result = renditionOf(*image, 32, false, false);
        ASSERT_FALSE(result) << c.identifier;
        EXPECT_EQ(result.error().code, c.code) << c.identifier << ": " << result.error().description;
        // After a failure the picture's rendition folder must be empty, with no partial output
        // left behind.
        auto folder = fs::path(*image->cacheURL(32, false, false)).parent_path();
        EXPECT_TRUE(fs::is_empty(folder)) << c.identifier;
    }
    // Reading the SVG's header gives a 0x0 size.
    EXPECT_EQ(FileImage("svg", svg).pixelSize(), (PixelSize{0, 0}));
}

TEST_F(ImageRendering, EachUndecodableFileIsLoggedOnceWithItsDecoderAndMessage) {
    // Clears the record of failures already logged, so entries left by earlier tests do not
    // suppress the lines expected here.
    DecodeFailures::forget();
    auto corrupt = fixture("broken.jpg");
    PictureFixtures::writeJpeg(corrupt, 64, 64);
    fs::resize_file(corrupt, 200);
    auto text = fixture("notes.png");
    std::ofstream(text) << "not a picture";
    test::LogLines log;
    // Each file gets six rendition attempts and six header reads over two rounds and three sizes,
    // yet it must appear in exactly one warning line.
    for (int round = 0; round < 2; ++round) {
        for (std::int64_t size : {std::int64_t{32}, std::int64_t{48}, Image::unscaledSize}) {
            for (const auto& path : {corrupt, text}) {
                // The path doubles as the identifier, so the path appears in the log line that is
                // searched for.
                auto image = std::make_shared<FileImage>(path, path);
                EXPECT_FALSE(renditionOf(*image, size, false, false)) << path;
                image->pixelSize(); // reading the header fails too, or not: still one line
            }
        }
    }
    auto linesNaming = [&](const std::string& path) {
        std::vector<std::string> found;
        for (const auto& line : log.at(spdlog::level::warn)) {
            if (line.find(path) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    };
    auto corruptLines = linesNaming(corrupt);
    ASSERT_EQ(corruptLines.size(), 1u);
    EXPECT_NE(corruptLines[0].find("jpegload"), std::string::npos) << corruptLines[0];
    // libvips' own words follow the decoder's name.
    EXPECT_GT(corruptLines[0].size(), corruptLines[0].find("jpegload: ") + 12) << corruptLines[0];
    auto textLines = linesNaming(text);
    ASSERT_EQ(textLines.size(), 1u);
    // The text file matches no decoder, and its warning says so.
    EXPECT_NE(textLines[0].find("no decoder"), std::string::npos) << textLines[0];
}

TEST_F(ImageRendering, NamesThatLookLikeLoadOptionsRender) {
    // Bracketed suffixes look like libvips load options in a file name; these files must still
    // open as plain names.
    for (const char* name : {"shot.jpg[1]", "x[page=2]", "[]", "a[autorotate=false].jpg"}) {
        auto path = fixture(name);
        // Orientation 6 turns the stored 40x20 picture upright as 20x40, so the height is the
        // longer side: 16 at size 16 and 40 unscaled.
        PictureFixtures::writeJpeg(path, 40, 20, 6);
        auto image = std::make_shared<FileImage>(std::string("brackets") + name, path);
        EXPECT_EQ(image->pixelSize(), (PixelSize{20, 40})) << name;
        for (auto [size, height] : {std::pair<std::int64_t, int>{16, 16}, {Image::unscaledSize, 40}}) {
            auto rendition = renditionOf(*image, size, false, false);
            ASSERT_TRUE(rendition) << name << ": " << rendition.error().description;
            EXPECT_EQ(PictureFixtures::decode(*rendition)->height, height) << name;
        }
    }
}

TEST_F(ImageRendering, RenditionsKeepTheColourProfileAlsoFromHeifThumbnails) {
    // A wide-gamut profile, as phones and cameras embed; heif-enc writes the HEIF with an
    // embedded 160-pixel thumbnail, which a small rendition comes from.
    const std::string profilePath = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
    // Without colord-data installed, the test fails here instead of being skipped.
    ASSERT_TRUE(fs::exists(profilePath)) << "colord-data is not installed";
    gchar* bytes = nullptr;
    gsize length = 0;
    // The raw profile bytes, compared below with the profile embedded in each rendition.
    ASSERT_TRUE(g_file_get_contents(profilePath.c_str(), &bytes, &length, nullptr));
    std::string profileBytes(bytes, length);
    g_free(bytes);
    auto jpeg = fixture("wide.jpg");
    PictureFixtures::writeJpegWithProfile(jpeg, 600, 400, profilePath);
    auto heic = fixture("wide.heic");
    // Quality 80, a 160-pixel thumbnail, then the output and the input. The strings are duplicated
    // because g_spawn_sync takes non-const arguments; the trailing nullptr is also handed to
    // g_free, which ignores null.
    gchar* argv[] = {g_strdup("heif-enc"), g_strdup("-q"), g_strdup("80"), g_strdup("-t"), g_strdup("160"),
                     g_strdup("-o"), g_strdup(heic.c_str()), g_strdup(jpeg.c_str()), nullptr};
    gint status = -1;
    // G_SPAWN_SEARCH_PATH finds heif-enc on PATH; status receives the wait status checked below.
    bool ran = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                            &status, nullptr);
    for (auto* argument : argv) {
        g_free(argument);
    }
    ASSERT_TRUE(ran && g_spawn_check_wait_status(status, nullptr)) << "heif-enc failed";
    for (const auto& path : {jpeg, heic}) {
        auto image = std::make_shared<FileImage>(path, path);
        // Sizes 100 and 160 can come from the 160-pixel thumbnail, and 400 and unscaled from the
        // full picture. Every rendition must carry the profile.
        for (std::int64_t size : {std::int64_t{100}, std::int64_t{160}, std::int64_t{400}, Image::unscaledSize}) {
            auto rendition = renditionOf(*image, size, false, false);
            ASSERT_TRUE(rendition) << path << ": " << rendition.error().description;
            auto decoded = PictureFixtures::decode(*rendition);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->profile, profileBytes) << path << " at " << size;
        }
    }
}

// A phone picture's rendition no larger than its embedded thumbnail is made from the thumbnail,
// which spares decoding the whole picture; a larger one from the picture.
TEST_F(ImageRendering, PhonePicturesRenderFromTheirThumbnailUpToItsSize) {
    auto heic = fixture("phone.heic");
    // The picture and its 320-pixel thumbnail are filled with different grey levels, 40 and 220,
    // so one sampled pixel shows which of them a rendition came from.
    PictureFixtures::writeHeifWithThumbnail(heic, 1280, 960, 40, 320, 220);
    auto image = std::make_shared<FileImage>("phone", heic);
    EXPECT_EQ(image->pixelSize(), (PixelSize{1280, 960}));
    struct Case {
        std::int64_t size;
        int width;
        bool fromThumbnail;
    };
    // 320 equals the thumbnail's width and still uses the thumbnail; 321 needs the full picture.
    for (auto [size, width, fromThumbnail] : {Case{100, 100, true}, Case{320, 320, true}, Case{321, 321, false},
                                              Case{Image::unscaledSize, 1280, false}}) {
        auto rendition = renditionOf(*image, size, false, false);
        ASSERT_TRUE(rendition) << size << ": " << rendition.error().description;
        EXPECT_EQ(PictureFixtures::decode(*rendition)->width, width) << size;
        // The tolerance of 12 allows for JPEG compression of the flat grey.
        EXPECT_NEAR(PictureFixtures::pixel(*rendition, width / 2, width / 4), fromThumbnail ? 220 : 40, 12) << size;
    }
}

// A FIFO (or a device) where a picture source says a picture is: every read of the file
// answers at once as a failure, on the calling thread as on the render pool.
TEST_F(ImageRendering, NonRegularFilesFailWithoutWaiting) {
    test::StuckFifo fifo(fixture("fifo.png"));
    auto image = std::make_shared<FileImage>("fifo", fifo.path());
    for (bool keepPng : {true, false}) {
        for (std::int64_t size : {Image::unscaledSize, std::int64_t{64}}) {
            // Both output kinds and both sizes must fail with io.
            auto result = renditionOf(*image, size, false, keepPng);
            ASSERT_FALSE(result) << size;
            EXPECT_EQ(result.error().code, GeneralError::io) << size;
        }
    }
    EXPECT_EQ(image->pixelSize(), (PixelSize{0, 0}));
    EXPECT_FALSE(ImageRenderer::properties(fifo.path()));
    // renderEdited answers a set value here, and it writes no edited.jpg, as checked below.
    EXPECT_TRUE(ImageRenderer::renderEdited(fifo.path(), fixture("edited.jpg"), false, 64, PictureEdit{}).has_value());
    std::promise<bool> copied;
    image->copyRetainableImage(fixture("copy.png"), [&](bool ok) { copied.set_value(ok); });
    EXPECT_FALSE(copied.get_future().get());
    EXPECT_FALSE(fs::exists(fixture("copy.png")));
    EXPECT_FALSE(fs::exists(fixture("edited.jpg")));
    // No read was left waiting on the FIFO.
    EXPECT_FALSE(fifo.blockedSomeone());
}

TEST_F(ImageRendering, UnusableRenditionFolderAnswersIo) {
    auto path = fixture("p.jpg");
    PictureFixtures::writeJpeg(path, 8, 8);
    auto base = RenditionCache::shared().baseDirectory();
    ASSERT_TRUE(base);
    auto image = std::make_shared<FileImage>("blocked", path);
    fs::create_directories(*base);
    // A plain file sits where this picture's rendition folder would be made, so creating that
    // folder fails.
    std::ofstream(*base + "/" + hashedKey("blocked")) << "a file where the folder belongs";
    auto result = renditionOf(*image, 4, false, false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, GeneralError::io);
}

TEST(ReadableTypes, OnlyPictureTypes) {
    auto types = VipsRuntime::readableTypeIdentifiers();
    for (const char* type : {"image/jpeg", "image/png", "image/webp", "image/tiff", "image/gif"}) {
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
    }
    for (const char* type : {"application/pdf", "image/svg+xml"}) {
        EXPECT_EQ(std::find(types.begin(), types.end(), type), types.end()) << type;
    }
}

TEST(RenditionSize, OutOfRangeSizesAreInvalidInput) {
    struct Case {
        std::optional<double> requested;
        std::optional<std::int64_t> size;
    };
    // No request means unscaled. Zero, fractions below 1, negative numbers, NaN, infinity, and
    // values at or beyond 2^63 (which do not fit an int64) are invalid; 1.0 is the smallest size
    // accepted.
    const Case cases[] = {
        {std::nullopt, Image::unscaledSize},
        {400.0, 400},
        {1.0, 1},
        {0.0, std::nullopt},
        {0.5, std::nullopt},
        {-3.0, std::nullopt},
        {std::nan(""), std::nullopt},
        {INFINITY, std::nullopt},
        {9223372036854775808.0, std::nullopt},
        {1e300, std::nullopt},
    };
    for (const auto& c : cases) {
        auto size = Image::renditionSize(c.requested);
        // A missing request is printed as -1 in the failure message.
        ASSERT_EQ(bool(size), c.size.has_value()) << (c.requested ? *c.requested : -1);
        if (size) {
            EXPECT_EQ(*size, *c.size);
        } else {
            EXPECT_EQ(size.error().code, GeneralError::inputInvalid);
        }
    }
}

TEST(RenditionCacheLimit, LeastRecentlyUsedRenditionsGoFirst) {
    test::TestProfile profile;
    // A cache limited to 1000 bytes.
    RenditionCache cache(profile.root() + "/cache", 1000);
    auto base = *cache.baseDirectory();
    auto write = [&](const std::string& name, int age) {
        auto path = base + "/" + name;
        std::ofstream(path) << std::string(300, 'x');
        // Backdated modification times make "a" the oldest file and "c" the newest before "d".
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(age));
        return path;
    };
    auto used = write("a", 30);
    auto unused = write("b", 20);
    auto newer = write("c", 10);
    // 900 bytes in total, under the limit, so nothing is trimmed yet.
    cache.added(newer);
    // Looking up "a" marks it as recently used, which leaves "b" as the least recently used file.
    EXPECT_TRUE(cache.lookup(used)); // the oldest file, found again, is now the most recent
    auto latest = write("d", 0);
    cache.added(latest); // 1200 bytes > 1000: trimmed to at most 900
    EXPECT_TRUE(fs::exists(used));
    // Removing "b", the least recently used file, brings the total from 1200 back to 900.
    EXPECT_FALSE(fs::exists(unused));
    EXPECT_TRUE(fs::exists(newer));
    EXPECT_TRUE(fs::exists(latest));
    EXPECT_FALSE(cache.lookup(unused));
}

TEST(RenditionCacheVersion, AnotherVersionEmptiesTheCacheOnce) {
    test::TestProfile profile;
    // A stored version of 0 differs from the cache's version. Constructing the cache empties the
    // base directory, removing "old", and stores version 1.
    DeviceStorageManager::shared().set(DeviceStorageKey::imageCacheVersion, 0);
    auto base = profile.root() + "/versioned";
    fs::create_directories(base + "/old");
    RenditionCache cache(base, 1 << 20);
    ASSERT_TRUE(cache.baseDirectory());
    EXPECT_FALSE(fs::exists(base + "/old"));
    EXPECT_EQ(DeviceStorageManager::shared().integer(DeviceStorageKey::imageCacheVersion), 1);
}

} // namespace
} // namespace zeb
