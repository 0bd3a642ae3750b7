/*
 * Tests the streaming PNG writer, which asks a rendering block for horizontal slices of an image
 * and writes them out as one RGBA PNG, or as a colour PNG plus a greyscale alpha mask. The blocks
 * here build each slice from a pixel function that gives premultiplied blue, green, red and alpha
 * bytes in image coordinates. Each test writes under the fixture's TestProfile root and reads the
 * result back through PNGFileReader. The checks cover chunk layout, CRCs, the rectangles
 * requested, unpremultiplication, IDAT splitting compared with zlib's own stream, and how failures
 * affect files on disk.
 */
#include "PNGFileReader.h"
#include "support/TestProfile.h"
#include "text/ZEStreamingPNGWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <random>

namespace zeb {
namespace {

using test::PNGFileReader;
using Pixel = std::array<std::uint8_t, 4>; // blue, green, red, alpha (premultiplied)
using PixelAt = std::function<Pixel(std::size_t x, std::size_t y)>;

// A slice of the requested rectangle, filled from image coordinates.
SliceImage makeSlice(const SliceRect& rect, const PixelAt& pixelAt) {
    // The casts truncate the rectangle's doubles; the writer asks only for whole rows and columns,
    // as the slice test shows.
    auto width = static_cast<std::size_t>(rect.width);
    auto height = static_cast<std::size_t>(rect.height);
    // The buffer is shared so the returned SliceImage keeps it alive after makeSlice returns; the
    // raw data pointer passed beside it points into this same vector.
    auto storage = std::make_shared<std::vector<std::uint8_t>>(width * height * 4);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            // x is used as given because every requested slice starts at column 0, but y is
            // shifted by rect.y, so pixelAt always sees image rows rather than rows within the
            // slice.
            auto pixel = pixelAt(x, y + static_cast<std::size_t>(rect.y));
            std::copy(pixel.begin(), pixel.end(), storage->data() + (y * width + x) * 4);
        }
    }
    // Row stride is width × 4 bytes; the 32 and 8 match four 8-bit components per pixel.
    return SliceImage{width, height, width * 4, 32, 8, storage->data(), storage};
}

// Adapts a pixel function into the writer's RenderingBlock, capturing it by value so the block
// stays valid after the caller's lambda goes out of scope.
ZEStreamingPNGWriter::RenderingBlock blockOf(PixelAt pixelAt) {
    return [pixelAt](const SliceRect& rect) { return makeSlice(rect, pixelAt); };
}

class StreamingPNGWriterTest : public testing::Test {
protected:
    std::string path(const std::string& name = "image.png") const {
        return profile.root() + "/" + name;
    }
    // Counts only regular files, so a stray temporary or partial file left by a failed write shows
    // up as an extra count.
    std::size_t filesInRoot() const {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(profile.root())) {
            count += entry.is_regular_file() ? 1 : 0;
        }
        return count;
    }

    test::TestProfile profile;
};

// A 1×1 image with premultiplied blue 30, green 20, red 10 and alpha 255 must come out as exactly
// IHDR, one IDAT and IEND.
TEST_F(StreamingPNGWriterTest, OnePixelFileHasTheExactChunkLayout) {
    ASSERT_TRUE(ZEStreamingPNGWriter::writePNGToURL(path(), {1, 1}, blockOf([](auto, auto) {
                                                        return Pixel{30, 20, 10, 255};
                                                    })));

    auto bytes = PNGFileReader::bytes(path());
    ASSERT_GE(bytes.size(), 8u);
    // The file must start with the standard eight-byte PNG signature.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<std::uint8_t>{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}));
    auto chunks = PNGFileReader::chunks(path());
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[0].data, (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0}));
    EXPECT_EQ(chunks[1].type, "IDAT");
    // The decompressed image data is one scanline: filter-type byte 0, then the pixel reordered
    // from BGRA to RGBA, so 10, 20, 30, 255.
    EXPECT_EQ(PNGFileReader::imageData(chunks), (std::vector<std::uint8_t>{0, 10, 20, 30, 255}));
    for (const auto& chunk : chunks) {
        EXPECT_EQ(chunk.storedCRC, chunk.computedCRC) << chunk.type;
    }
    // The last twelve bytes are the data-less IEND chunk: its zero length, its type and its CRC.
    std::vector<std::uint8_t> iend(bytes.end() - 12, bytes.end());
    EXPECT_EQ(iend, (std::vector<std::uint8_t>{0, 0, 0, 0, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60,
                                               0x82}));
}

TEST_F(StreamingPNGWriterTest, CRCMatchesTheKnownCheckValue) {
    std::string text = "123456789";
    // This is the standard CRC-32 check value for the nine ASCII digits; an empty span must give
    // 0.
    EXPECT_EQ(ZEStreamingPNGWriter::crc32ForData(
                  {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
              0xCBF43926u);
    EXPECT_EQ(ZEStreamingPNGWriter::crc32ForData({}), 0u);
}

// A size of 7.2 × 44.5 becomes 7 columns and 45 rows, so the writer asks for 20-row slices from
// the top: rows 0–19, 20–39, then the 5 that remain.
TEST_F(StreamingPNGWriterTest, AsksForTwentyRowSlicesFromTheTop) {
    std::vector<SliceRect> requested;
    auto pixelAt = [](auto, auto) { return Pixel{0, 0, 0, 0}; };
    ASSERT_TRUE(
        ZEStreamingPNGWriter::writePNGToURL(path(), {7.2, 44.5}, [&](const SliceRect& rect) {
            requested.push_back(rect);
            return makeSlice(rect, pixelAt);
        }));

    EXPECT_EQ(requested, (std::vector<SliceRect>{{0, 0, 7, 20}, {0, 20, 7, 20}, {0, 40, 7, 5}}));
    auto decoded = PNGFileReader::decode(path());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 7u);
    EXPECT_EQ(decoded->height, 45u);
}

TEST_F(StreamingPNGWriterTest, RowsArriveInImageOrderAcrossSlices) {
    // Blue carries x and green carries y, so after reordering to RGBA a decoded pixel must read
    // red 200, green y, blue x. With 61 rows this spans four slices, the last one a single row.
    auto pixelAt = [](std::size_t x, std::size_t y) {
        return Pixel{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 200, 255};
    };
    ASSERT_TRUE(ZEStreamingPNGWriter::writePNGToURL(path(), {33, 61}, blockOf(pixelAt)));

    auto decoded = PNGFileReader::decode(path());
    ASSERT_TRUE(decoded);
    for (unsigned y = 0; y < 61; ++y) {
        for (unsigned x = 0; x < 33; ++x) {
            auto pixel = decoded->at(x, y);
            ASSERT_EQ((std::array<unsigned, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}),
                      (std::array<unsigned, 4>{200, y, x, 255}))
                << x << "," << y;
        }
    }
}

// Each colour component becomes component × 255 ÷ alpha with halves rounded up. For example 1 ×
// 255 ÷ 4 = 63.75 gives 64, and 1 × 255 ÷ 1 gives 255.
TEST_F(StreamingPNGWriterTest, ColourIsUnpremultipliedWithHalvesRoundedUp) {
    struct Case {
        Pixel premultiplied; // blue, green, red, alpha
        std::array<unsigned, 4> rgba;
    };
    const std::vector<Case> cases{
        {{64, 64, 64, 128}, {128, 128, 128, 128}}, // 127.5 rounds to 128
        {{3, 2, 1, 4}, {64, 128, 191, 4}},         // 63.75, 127.5, 191.25
        {{30, 20, 10, 0}, {10, 20, 30, 0}},        // alpha 0 keeps the colour bytes
        {{255, 0, 17, 255}, {17, 0, 255, 255}},    {{0, 0, 1, 1}, {255, 0, 0, 1}},
    };
    // The x coordinate picks the case, so the image is one row with one pixel per case.
    auto pixelAt = [&](std::size_t x, std::size_t) { return cases[x].premultiplied; };
    ASSERT_TRUE(
        ZEStreamingPNGWriter::writePNGToURL(path(), {double(cases.size()), 1}, blockOf(pixelAt)));

    auto chunks = PNGFileReader::chunks(path());
    auto scanline = PNGFileReader::imageData(chunks);
    // One scanline holds a filter byte followed by four bytes per pixel; the filter byte must be
    // 0.
    ASSERT_EQ(scanline.size(), 1 + 4 * cases.size());
    EXPECT_EQ(scanline[0], 0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::uint8_t* pixel = scanline.data() + 1 + 4 * i;
        EXPECT_EQ((std::array<unsigned, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}), cases[i].rgba)
            << "case " << i;
    }
}

// Pixels neither transparent nor opaque among runs of ones that are, at every place within the
// groups the writer tests together and in the row's tail.
TEST_F(StreamingPNGWriterTest, EveryPartlyTransparentPixelIsUnpremultipliedWhereverItStands) {
    // 1027 is odd, so the row can't split evenly into groups of any power of two and always ends
    // in a short tail.
    constexpr std::size_t width = 1027;
    auto pixelAt = [](std::size_t x, std::size_t) -> Pixel {
        // Every seventh pixel from x = 3, and the last two, get an alpha from 1 to 254. Blue is at
        // most alpha and green is half of it, so the premultiplied values stay valid.
        if (x % 7 == 3 || x + 2 >= width) {
            auto alpha = static_cast<std::uint8_t>(1 + (x * 37) % 254);
            return {std::uint8_t(x % (alpha + 1U)), std::uint8_t(alpha / 2), alpha, alpha};
        }
        // All other pixels are opaque, or fully transparent where x is a multiple of 3, which
        // shows these don't disturb the partly transparent pixels beside them.
        return {std::uint8_t(x), std::uint8_t(x >> 3), 9, std::uint8_t(x % 3 == 0 ? 0 : 255)};
    };
    ASSERT_TRUE(ZEStreamingPNGWriter::writePNGToURL(path(), {double(width), 1}, blockOf(pixelAt)));

    auto scanline = PNGFileReader::imageData(PNGFileReader::chunks(path()));
    ASSERT_EQ(scanline.size(), 1 + 4 * width);
    for (std::size_t x = 0; x < width; ++x) {
        auto pixel = pixelAt(x, 0);
        std::array<unsigned, 4> expected{};
        // c walks RGBA order while pixel[2 − c] reads the BGR source. The quotient is rounded to
        // nearest in float, and alpha 0 leaves the colour byte unchanged.
        for (int c = 0; c < 3; ++c) {
            unsigned component = pixel[2 - c];
            expected[c] = pixel[3] == 0 ? component
                                        : static_cast<unsigned>(std::lround(static_cast<float>(
                                              component * (255.0 / pixel[3])))) & 0xFF;
        }
        expected[3] = pixel[3];
        const std::uint8_t* written = scanline.data() + 1 + 4 * x;
        ASSERT_EQ((std::array<unsigned, 4>{written[0], written[1], written[2], written[3]}), expected)
            << "pixel " << x;
    }
}

TEST_F(StreamingPNGWriterTest, SplitFormWritesColourAndAlphaMask) {
    // The first three columns are a fixed colour at alpha 200; the rest are black with alpha equal
    // to the row number, so the mask varies down the image.
    auto pixelAt = [](std::size_t x, std::size_t y) {
        return x < 3 ? Pixel{0, 50, 100, 200} : Pixel{0, 0, 0, static_cast<std::uint8_t>(y)};
    };
    ASSERT_TRUE(ZEStreamingPNGWriter::writeSplittedPNGToURL(path("colour.png"), path("alpha.png"),
                                                            {5, 25}, blockOf(pixelAt)));

    // Byte 9 of IHDR data is the PNG colour type: 2 (RGB) for the colour file and 0 (greyscale)
    // for the mask, which is why they decode with 3 and 1 channels.
    EXPECT_EQ(PNGFileReader::chunks(path("colour.png"))[0].data[9], 2);
    EXPECT_EQ(PNGFileReader::chunks(path("alpha.png"))[0].data[9], 0);
    auto colour = PNGFileReader::decode(path("colour.png"), 3);
    auto alpha = PNGFileReader::decode(path("alpha.png"), 1);
    ASSERT_TRUE(colour && alpha);
    auto rgb = colour->at(1, 24);
    EXPECT_EQ((std::array<unsigned, 3>{rgb[0], rgb[1], rgb[2]}),
              (std::array<unsigned, 3>{128, 64, 0})); // 100 and 50 × 255 ÷ 200
    EXPECT_EQ(*alpha->at(1, 24), 200);
    // Column 4 is in the black part, so its mask value is its row number: 24 at the bottom row and
    // 0 at the top.
    EXPECT_EQ(*alpha->at(4, 24), 24);
    EXPECT_EQ(*alpha->at(4, 0), 0);
}

TEST_F(StreamingPNGWriterTest, CompressedDataIsSplitIntoIDATsOfAtLeast32KiB) {
    // A fixed seed makes the noise repeatable. Random pixels barely compress, so 300 rows of 1201
    // bytes give many IDAT chunks.
    std::mt19937 random(7);
    std::vector<Pixel> noise(300 * 300);
    for (auto& pixel : noise) {
        auto value = random();
        pixel = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16), 255};
    }
    ASSERT_TRUE(ZEStreamingPNGWriter::writePNGToURL(
        path(), {300, 300},
        blockOf([&](std::size_t x, std::size_t y) { return noise[y * 300 + x]; })));

    auto chunks = PNGFileReader::chunks(path());
    // At least five chunks means IHDR, IEND and at least three IDATs.
    ASSERT_GE(chunks.size(), 5u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    // i + 2 < size skips IHDR, the final IDAT and IEND; only the final IDAT may be shorter than
    // 32768 bytes.
    for (std::size_t i = 1; i + 2 < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].type, "IDAT");
        EXPECT_GE(chunks[i].data.size(), 32768u) << "chunk " << i;
        EXPECT_EQ(chunks[i].storedCRC, chunks[i].computedCRC);
    }
    auto decoded = PNGFileReader::decode(path());
    ASSERT_TRUE(decoded);
    // Decoded pixels are RGBA, so index 2 (blue) must equal the source's first byte, its blue.
    EXPECT_EQ(decoded->at(299, 299)[2], noise.back()[0]);

    // Byte for byte zlib's own stream of the scanlines at its default level, header and
    // checksum included.
    auto scanlines = PNGFileReader::imageData(chunks);
    // 300 rows × (1 filter byte + 300 × 4 bytes) = 360300 bytes.
    ASSERT_EQ(scanlines.size(), 300u * (1 + 300 * 4));
    uLongf size = compressBound(scanlines.size());
    std::vector<std::uint8_t> expected(size);
    // compress2 at the default level emits a complete zlib stream: header, deflate data and
    // Adler-32 trailer. The writer's concatenated IDAT payload must match it byte for byte.
    ASSERT_EQ(compress2(expected.data(), &size, scanlines.data(), scanlines.size(), Z_DEFAULT_COMPRESSION), Z_OK);
    expected.resize(size);
    EXPECT_EQ(PNGFileReader::compressedData(chunks), expected);
}

TEST_F(StreamingPNGWriterTest, ImageWithoutRowsSucceedsWithoutFileOrRendering) {
    int calls = 0;
    auto counting = [&](const SliceRect& rect) {
        ++calls;
        return makeSlice(rect, [](auto, auto) { return Pixel{}; });
    };
    // 0.4 rows and 0.3 columns both round to nothing; each call must succeed without calling the
    // block or creating a file.
    EXPECT_TRUE(ZEStreamingPNGWriter::writePNGToURL(path(), {100.5, 0.4}, counting));
    EXPECT_TRUE(ZEStreamingPNGWriter::writePNGToURL(path(), {0.3, 50}, counting));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(StreamingPNGWriterTest, FailuresLeaveNoFile) {
    auto blank = [](auto, auto) { return Pixel{}; };
    // Comparing doubles exactly works here because slice tops are whole multiples of 20.
    auto failingAt = [&](double failingY) {
        return [=](const SliceRect& rect) -> std::optional<SliceImage> {
            if (rect.y == failingY) {
                return std::nullopt;
            }
            return makeSlice(rect, blank);
        };
    };
    auto wrongWidth = [&](const SliceRect& rect) -> std::optional<SliceImage> {
        return makeSlice({rect.x, rect.y, rect.width - 1, rect.height}, blank);
    };

    // The failing cases are a null block, a block that fails on the first slice, one that fails on
    // the third slice (y 40), a slice one column short, a negative height, a NaN height, and a
    // missing parent folder.
    EXPECT_FALSE(ZEStreamingPNGWriter::writePNGToURL(path(), {10, 50}, nullptr));
    EXPECT_FALSE(ZEStreamingPNGWriter::writePNGToURL(path(), {10, 50}, failingAt(0)));
    EXPECT_FALSE(ZEStreamingPNGWriter::writePNGToURL(path(), {10, 50}, failingAt(40)));
    EXPECT_FALSE(ZEStreamingPNGWriter::writePNGToURL(path(), {10, 50}, wrongWidth));
    EXPECT_FALSE(ZEStreamingPNGWriter::writePNGToURL(path(), {10, -3}, blockOf(blank)));
    EXPECT_FALSE(ZEStreamingPNGWriter::writePNGToURL(path(), {10, NAN}, blockOf(blank)));
    EXPECT_FALSE(
        ZEStreamingPNGWriter::writePNGToURL(path("missing/folder.png"), {10, 50}, blockOf(blank)));
    // No file may remain, neither the target nor any intermediate one.
    EXPECT_EQ(filesInRoot(), 0u);
}

TEST_F(StreamingPNGWriterTest, FailedRewriteKeepsTheEarlierFileAndSuccessReplacesIt) {
    auto colour = [](std::uint8_t red) {
        return blockOf([=](auto, auto) { return Pixel{0, 0, red, 255}; });
    };
    ASSERT_TRUE(ZEStreamingPNGWriter::writePNGToURL(path(), {4, 30}, colour(10)));
    int calls = 0;
    // The second write fails on its second slice, after output has started. The earlier
    // 4-pixel-wide file must still decode, so the target is replaced only when a write completes.
    EXPECT_FALSE(ZEStreamingPNGWriter::writePNGToURL(
        path(), {8, 30}, [&](const SliceRect& rect) -> std::optional<SliceImage> {
            if (++calls == 2) {
                return std::nullopt;
            }
            return makeSlice(rect, [](auto, auto) { return Pixel{}; });
        }));
    EXPECT_EQ(PNGFileReader::decode(path())->width, 4u);

    ASSERT_TRUE(ZEStreamingPNGWriter::writePNGToURL(path(), {2, 3}, colour(99)));
    auto decoded = PNGFileReader::decode(path());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 2u);
    EXPECT_EQ(decoded->at(1, 2)[0], 99);
    // Exactly one file shows the successful rewrite left no side file behind.
    EXPECT_EQ(filesInRoot(), 1u);
}

} // namespace
} // namespace zeb
