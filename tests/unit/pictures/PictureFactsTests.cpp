#include "pictures/folders/FolderEntries.h"
#include "pictures/model/Image.h"
#include "pictures/metadata/PictureMetadata.h"

#include "PictureFixtures.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace zeb {
namespace {

using test::FileImage;
using test::PictureFixtures;

// One line of the real pictures' table: what each file must give.
struct Fact {
    std::string file;
    std::string kind;
    bool picture = false;
    PixelSize size;
    std::string captureTime;
};

std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, separator);) {
        fields.push_back(field);
    }
    if (!line.empty() && line.back() == separator) {
        fields.emplace_back();
    }
    return fields;
}

std::vector<Fact> readFacts() {
    std::ifstream table(std::string(ZEB_PICTURE_FIXTURES) + "/facts.tsv");
    std::vector<Fact> facts;
    std::string line;
    std::getline(table, line); // the header
    while (std::getline(table, line)) {
        auto fields = split(line, '\t');
        if (fields.size() < 6) {
            continue;
        }
        long long width = 0, height = 0;
        std::sscanf(fields[4].c_str(), "(%lld, %lld)", &width, &height);
        facts.push_back(Fact{fields[0], fields[1], fields[3] == "yes", PixelSize{width, height}, fields[5]});
    }
    return facts;
}

std::string fixturePath(const Fact& fact) {
    return std::string(ZEB_PICTURE_FIXTURES) + "/" + fact.file;
}

bool isStrippedRaw(const Fact& fact) {
    // The published raw samples have their image data cut away: no rendering from them.
    return fact.kind.starts_with("RAW");
}

// Rows whose size no library here can confirm: the cut-down Sigma file is unreadable without
// its image data, and the table's 8x8 for the Fuji file is the size of its cut-down preview.
bool rawSizeUnknown(const Fact& fact) {
    return fact.file.ends_with(".x3f") || fact.file.ends_with(".raf");
}

// libheif refuses pictures with a side beyond 16384 pixels, against decompression bombs.
bool beyondDecoderLimit(const Fact& fact) {
    return std::max(fact.size.width, fact.size.height) > 16384;
}

PictureResult<std::string> renditionOf(Image& image, std::int64_t size) {
    std::promise<PictureResult<std::string>> result;
    image.rendition(size, false, false, [&](const PictureResult<std::string>& r) { result.set_value(r); });
    return result.get_future().get();
}

class PictureFacts : public testing::Test {
protected:
    test::TestProfile profile;
    std::vector<Fact> facts = readFacts();
};

TEST_F(PictureFacts, TheTableIsThere) {
    ASSERT_GT(facts.size(), 50u) << "facts.tsv not found below " << ZEB_PICTURE_FIXTURES;
}

TEST_F(PictureFacts, EveryFileIsListedAsTheTableSays) {
    for (const auto& fact : facts) {
        auto path = fs::path(fixturePath(fact));
        auto kind = FolderEntries::kindOf(path.parent_path().string(), path.filename().string(), DT_UNKNOWN);
        EXPECT_EQ(kind == FolderEntries::Kind::picture, fact.picture) << fact.file;
    }
}

TEST_F(PictureFacts, OrientedSizeAndCaptureTimeComeFromTheFile) {
    for (const auto& fact : facts) {
        if (!fact.picture || fact.kind == "damaged file") {
            continue;
        }
        FileImage image("facts+" + fact.file, fixturePath(fact));
        auto size = image.pixelSize();
        if (!isStrippedRaw(fact)) {
            EXPECT_EQ(size, fact.size) << fact.file;
        } else if (!rawSizeUnknown(fact)) {
            // A raw file's size is what LibRaw develops, a few pixels more than the camera's own
            // JPEG that the table gives (its sensor borders): the same shape.
            ASSERT_GT(size.height, 0) << fact.file;
            EXPECT_NEAR(double(size.width) / double(size.height), double(fact.size.width) / double(fact.size.height),
                        0.02)
                << fact.file << " " << size.width << "x" << size.height;
        }
        auto date = image.exifDate();
        ASSERT_TRUE(date) << fact.file;
        if (!fact.captureTime.empty()) {
            EXPECT_EQ(*date, PictureMetadata::secondsOfDate(fact.captureTime).value_or(-1)) << fact.file;
        } else {
            // No capture time in the file: its own time, never the time of asking.
            struct stat info {};
            ASSERT_EQ(stat(fixturePath(fact).c_str(), &info), 0);
            EXPECT_LE(*date, static_cast<double>(info.st_mtime) + 1) << fact.file;
        }
    }
}

TEST_F(PictureFacts, RenditionsHaveTheShapeOfThePictureAndDamagedFilesFailCleanly) {
    for (const auto& fact : facts) {
        if (!fact.picture) {
            continue;
        }
        auto image = std::make_shared<FileImage>("render+" + fact.file, fixturePath(fact));
        auto rendition = renditionOf(*image, 64);
        if (!rendition) {
            EXPECT_TRUE(fact.kind == "damaged file" || isStrippedRaw(fact) || beyondDecoderLimit(fact))
                << fact.file << ": " << rendition.error().description;
            EXPECT_FALSE(rendition.error().description.empty()) << fact.file;
            continue;
        }
        auto decoded = PictureFixtures::decode(*rendition);
        ASSERT_TRUE(decoded) << fact.file;
        if (isStrippedRaw(fact)) {
            continue; // whatever LibRaw makes of the cut-down data: no shape to check
        }
        // The longer side is the one asked for (never enlarged); the shorter keeps the ratio.
        auto longest = std::max(fact.size.width, fact.size.height);
        auto expectedLongest = std::min<std::int64_t>(64, longest);
        bool landscape = fact.size.width >= fact.size.height;
        EXPECT_EQ(landscape ? decoded->width : decoded->height, expectedLongest) << fact.file;
        double ratio = double(fact.size.width) / double(fact.size.height);
        double made = double(decoded->width) / double(decoded->height);
        EXPECT_NEAR(made / ratio, 1.0, 0.1 + 2.0 / expectedLongest) << fact.file;
    }
}

} // namespace
} // namespace zeb
