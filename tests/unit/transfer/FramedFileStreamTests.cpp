/*
 * Tests FramedFileStream, which presents a prefix string, a byte count taken from a file and a
 * suffix string as one seekable GInputStream. Each test gets a fresh temporary folder holding a
 * 300000-byte file of repeating letters, so any byte read from the wrong offset shows up as a
 * mismatch. readAll drains a stream in fixed-size reads and turns any read error into an empty
 * optional.
 */
#include "transfer/FramedFileStream.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zeb::test {
namespace {

namespace fs = std::filesystem;

class FramedFileStreamTest : public ::testing::Test {
protected:
    FramedFileStreamTest() {
        // g_dir_make_tmp fills in the XXXXXX to make a unique folder and returns a newly allocated
        // name, which is copied into root and then freed.
        gchar* folder = g_dir_make_tmp("zeb-framed-XXXXXX", nullptr);
        root = folder;
        g_free(folder);
        path = root + "/file.bin";
        for (int i = 0; i < 300000; ++i) {
            // The letters cycle with period 26, so byte 0 is 'a', byte 25 is 'z' and byte 27 is
            // 'b'.
            contents += static_cast<char>('a' + i % 26);
        }
        std::ofstream(path, std::ios::binary) << contents;
    }
    ~FramedFileStreamTest() override { fs::remove_all(root); }

    // Reads to the end in pieces of `piece` bytes; none when a read fails.
    static std::optional<std::string> readAll(GInputStream* stream, gsize piece) {
        std::string all;
        std::string buffer(piece, '\0');
        for (;;) {
            GError* error = nullptr;
            // Reading into a buffer of exactly piece bytes makes the stream hand out data in
            // pieces no larger than that.
            gssize count = g_input_stream_read(stream, buffer.data(), piece, nullptr, &error);
            if (count < 0) {
                g_error_free(error);
                return std::nullopt;
            }
            if (count == 0) {
                return all;
            }
            all.append(buffer.data(), static_cast<std::size_t>(count));
        }
    }

    std::string root;
    std::string path;
    std::string contents;
};

// Pieces smaller than a framing text, straddling each boundary, and larger than the whole.
TEST_F(FramedFileStreamTest, GivesThePrefixTheFileAndTheSuffixInAnyPieceSizeAndAgainAfterASeekToTheStart) {
    std::string prefix = "--boundary\r\nheaders\r\n\r\n", suffix = "\r\n--boundary--\r\n";
    // The prefix is 23 bytes, so with 7-byte pieces the fourth read takes its last 2 prefix bytes
    // plus the first 5 file bytes. A 1 MiB piece exceeds the whole message, so one read can take
    // everything.
    for (gsize piece : {gsize{1}, gsize{7}, gsize{4096}, gsize{1} << 20}) {
        GInputStream* stream = FramedFileStream::open(prefix, path, contents.size(), suffix);
        ASSERT_TRUE(stream);
        auto first = readAll(stream, piece);
        ASSERT_TRUE(first) << piece;
        EXPECT_EQ(*first, prefix + contents + suffix) << piece;
        // A restarted message reads its body again from the start.
        ASSERT_TRUE(g_seekable_seek(G_SEEKABLE(stream), 0, G_SEEK_SET, nullptr, nullptr));
        auto again = readAll(stream, piece);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, prefix + contents + suffix) << piece;
        g_object_unref(stream);
    }
}

TEST_F(FramedFileStreamTest, SendsOnlyTheAnnouncedBytesAndFailsWhenTheFileShrank) {
    // Announcing 10 bytes of a 300000-byte file sends just those 10, followed directly by the
    // suffix.
    GInputStream* longer = FramedFileStream::open("<", path, 10, ">");
    auto shortened = readAll(longer, 4096);
    ASSERT_TRUE(shortened);
    EXPECT_EQ(*shortened, "<" + contents.substr(0, 10) + ">");
    g_object_unref(longer);

    // The file runs out 5 bytes before the announced length, and the test expects a read error
    // rather than a short message.
    GInputStream* shrunk = FramedFileStream::open("<", path, contents.size() + 5, ">");
    EXPECT_FALSE(readAll(shrunk, 4096));
    g_object_unref(shrunk);

    // A missing file is reported by open returning null, before any read happens.
    EXPECT_EQ(FramedFileStream::open("<", root + "/missing", 1, ">"), nullptr);
}

} // namespace
} // namespace zeb::test
