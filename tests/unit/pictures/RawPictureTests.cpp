/*
 * Checks raw pictures end to end. A DNG merged from a Panasonic raw file is listed as a picture,
 * decoded by libraw even without an extension, sized, dated and rendered as JPEG. A Nikon raw, its
 * TIFF-named copy and a truncated raw are refused with an io error. renditionOf makes the
 * asynchronous rendition call blocking through a promise, and the tests that count warnings call
 * DecodeFailures::forget first, then expect exactly one warning naming the file.
 */
#include "pictures/render/DecodeFailures.h"
#include "pictures/folders/FolderEntries.h"
#include "pictures/render/ImageRenderer.h"
#include "pictures/metadata/PictureMetadata.h"

#include "PictureFixtures.h"
#include "support/LogLines.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <tuple>

namespace fs = std::filesystem;

namespace zeb {
namespace {

using test::FileImage;
using test::PictureFixtures;

const std::string panasonic = std::string(ZEB_PICTURE_FIXTURES) + "/exiftool/t/images/Panasonic.rw2";
const std::string nikon = std::string(ZEB_PICTURE_FIXTURES) + "/exiftool/t/images/Nikon.nef";

// Blocks until the completion runs. The completion must run exactly once, since a second set_value
// on the same promise throws.
PictureResult<std::string> renditionOf(Image& image, std::int64_t size) {
    std::promise<PictureResult<std::string>> result;
    image.rendition(size, false, false, [&](const PictureResult<std::string>& r) { result.set_value(r); });
    return result.get_future().get();
}

// Answers the merged DNG's path inside folder, or an empty string when HDRMerge fails; every
// caller checks for the empty string before going on.
std::string writeDng(const std::string& folder) {
    return PictureFixtures::writeDng(folder, panasonic);
}

class RawPictures : public testing::Test {
protected:
    test::TestProfile profile;
};

TEST_F(RawPictures, ADngIsListedSizedDatedAndRenderedFromItsPreview) {
    auto dng = writeDng(profile.root());
    ASSERT_FALSE(dng.empty()) << "hdrmerge could not write the DNG";
    EXPECT_EQ(FolderEntries::kindOf(profile.root(), "merged.dng", DT_REG), FolderEntries::Kind::picture);
    EXPECT_EQ(ImageRenderer::decoderOf(dng), "libraw");
    // A retained copy has no extension; it is still read as raw, not as its TIFF preview page.
    auto retained = profile.root() + "/0123456789abcdef0123456789abcdef";
    fs::copy_file(dng, retained);
    EXPECT_EQ(ImageRenderer::decoderOf(retained), "libraw");

    for (const auto& path : {dng, retained}) {
        auto image = std::make_shared<FileImage>(path, path);
        // The named DNG and its extensionless copy give the same size, date and rendition. The
        // 400-wide rendition is about 301 high, since 2754 × 400 / 3664 ≈ 300.7.
        EXPECT_EQ(image->pixelSize(), (PixelSize{3664, 2754})) << path;
        EXPECT_EQ(image->exifDate(), PictureMetadata::secondsOfDate("2008:08:06 15:21:56")) << path;
        auto rendition = renditionOf(*image, 400);
        ASSERT_TRUE(rendition) << rendition.error().description;
        auto decoded = PictureFixtures::decode(*rendition);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, 400);
        EXPECT_NEAR(decoded->height, 301, 1);
        EXPECT_EQ(decoded->loader, "jpegload");
    }
}

TEST_F(RawPictures, RawDataLibRawCannotDevelopShowsThroughItsPreviewAndIsLogged) {
    // HDRMerge compresses the raw data with deflate, which Debian's LibRaw is built without.
    DecodeFailures::forget();
    auto dng = writeDng(profile.root());
    ASSERT_FALSE(dng.empty()) << "hdrmerge could not write the DNG";
    test::LogLines log;
    auto image = std::make_shared<FileImage>("merged", dng);
    // Both a 3000 request and the unscaled size give 1832 by about 1377, exactly half of the raw's
    // 3664 by 2754. The picture therefore comes from the preview in both cases.
    for (auto [size, width] : {std::pair<std::int64_t, int>{3000, 1832}, {Image::unscaledSize, 1832}}) {
        auto rendition = renditionOf(*image, size);
        ASSERT_TRUE(rendition) << rendition.error().description;
        auto decoded = PictureFixtures::decode(*rendition);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, width) << size;
        EXPECT_NEAR(decoded->height, 1377, 1) << size;
    }
    // Two renditions were made, yet only one warning names the DNG.
    auto warnings = log.at(spdlog::level::warn);
    ASSERT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [&](const std::string& line) { return line.find(dng) != std::string::npos; }),
              1);
}

TEST_F(RawPictures, NikonRawAndBrokenRawFilesAreRefusedAndLogged) {
    DecodeFailures::forget();
    // Cutting the Panasonic copy to its first 100 bytes leaves a raw file that cannot be read.
    auto truncated = profile.root() + "/cut.rw2";
    fs::copy_file(panasonic, truncated);
    fs::resize_file(truncated, 100);
    test::LogLines log;
    EXPECT_EQ(FolderEntries::kindOf(fs::path(nikon).parent_path(), "Nikon.nef", DT_REG), FolderEntries::Kind::none);
    // Renamed, the Nikon file is still no picture, though it is TIFF inside.
    auto renamed = profile.root() + "/nikon.tif";
    fs::copy_file(nikon, renamed);
    // All three paths get no decoder, and their renditions fail with io. Only warnings naming the
    // truncated file are counted, and exactly one is expected.
    for (const auto& path : {nikon, renamed, truncated}) {
        EXPECT_FALSE(ImageRenderer::decoderOf(path)) << path;
        auto image = std::make_shared<FileImage>(path, path);
        auto rendition = renditionOf(*image, 200);
        ASSERT_FALSE(rendition) << path;
        EXPECT_EQ(rendition.error().code, GeneralError::io);
    }
    auto warnings = log.at(spdlog::level::warn);
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [&](const std::string& line) { return line.find(truncated) != std::string::npos; }),
              1);
}

} // namespace
} // namespace zeb
