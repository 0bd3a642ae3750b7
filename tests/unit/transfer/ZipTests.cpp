/*
 * Exercises unpacking and writing of zip archives end to end. The ZipTest fixture builds archives
 * under the test profile's root. It runs FileTransfer's asynchronous unzipFile and blocks until
 * its completion fires, returning the reported error or nullopt. Other tests call ZipReader::unzip
 * directly with a size limit, or check UnpackBudget against the file system's size. Archives made
 * by ZipWriter are read back through libzip to check entry order, method and size.
 */
#include "TransferTest.h"
#include "ZipFixtures.h"

#include "core/files/FileContents.h"
#include "transfer/FileTransfer.h"
#include "transfer/ZipReader.h"
#include "transfer/ZipWriter.h"

#include <filesystem>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace zeb::test {
namespace {

namespace fs = std::filesystem;

class ZipTest : public TransferTest {
protected:
    std::string path(const std::string& name) const { return profile.root() + "/" + name; }

    // Progress fractions are appended only when a vector was passed. The completion stores the
    // error and sets done, and waitFor polls done before result is returned.
    std::optional<GeneralError> unzip(const std::string& archive, const std::string& folder,
                                      std::vector<double>* progress = nullptr) {
        bool done = false;
        std::optional<GeneralError> result;
        FileTransfer::shared().unzipFile(
            archive, folder, [progress](double fraction) { if (progress) progress->push_back(fraction); },
            [&](std::optional<GeneralError> error) {
                result = error;
                done = true;
            });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return result;
    }
};

TEST_F(ZipTest, UnpacksEveryEntryWithProgressPerEntryAndReplacesFiles) {
    auto archive = makeZip(path("four.zip"),
                           {{"a.txt", "A"}, {"sub/", ""}, {"sub/b.txt", "B"}, {"deep/er/c.txt", std::string(300000, 'c')}});
    // A file already at out/a.txt checks that unpacking replaces existing files rather than
    // failing or keeping the old bytes.
    FileContents::writeAtomically(path("out/a.txt"), "old");
    std::vector<double> progress;
    EXPECT_EQ(unzip(archive, path("out"), &progress), std::nullopt);
    // Four entries, the directory entry included, give one progress step each: 1/4, 2/4, 3/4 and
    // 4/4.
    EXPECT_EQ(progress, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(FileContents::read(path("out/a.txt")), "A");
    EXPECT_EQ(FileContents::read(path("out/sub/b.txt")), "B");
    EXPECT_EQ(FileContents::read(path("out/deep/er/c.txt")), std::string(300000, 'c'));
}

TEST_F(ZipTest, RefusesArchivesWhoseEntriesLeaveTheFolderWithoutWritingAnything) {
    fs::create_directories(path("outside"));
    struct Case {
        std::string label;
        std::string archive;
    };
    // Each archive puts a harmless entry before the escaping one, so an empty target shows nothing
    // was written before the bad entry was refused; the link case's entry targets the outside
    // folder.
    std::vector<Case> cases{
        {"parent", makeZip(path("parent.zip"), {{"safe.txt", "ok"}, {"../evil.txt", "x"}})},
        {"nested parent", makeZip(path("nested.zip"), {{"safe.txt", "ok"}, {"a/../../evil.txt", "x"}})},
        {"absolute", makeZip(path("absolute.zip"), {{"safe.txt", "ok"}, {path("evil.txt"), "x"}})},
        {"link", makeZipWithLink(path("link.zip"), "evil.txt", path("outside"))},
    };
    for (size_t index = 0; index < cases.size(); ++index) {
        const auto& [label, archive] = cases[index];
        LogLines log;
        // A fresh target folder per case keeps one case's leftovers from hiding another's result.
        auto folder = path("target-" + std::to_string(index));
        EXPECT_EQ(unzip(archive, folder), GeneralError::io) << label;
        EXPECT_TRUE(logged(log, "Error during unzipping: ")) << label;
        EXPECT_FALSE(fs::exists(path("evil.txt"))) << label;
        EXPECT_FALSE(fs::exists(folder + "/safe.txt")) << label;
        // outside must stay empty, which would fail if a link entry were created and then written
        // through.
        EXPECT_TRUE(fs::is_empty(path("outside"))) << label;
    }
}

TEST_F(ZipTest, NeverWritesThroughALinkInTheTargetFolder) {
    fs::create_directories(path("outside"));
    fs::create_directories(path("target"));
    // target/sub is a directory link to outside, so sub/evil.txt would land in outside if the
    // unpacker followed links already in the target.
    fs::create_directory_symlink(path("outside"), path("target/sub"));
    auto archive = makeZip(path("through-link.zip"), {{"sub/evil.txt", "x"}});
    EXPECT_EQ(unzip(archive, path("target")), GeneralError::io);
    EXPECT_TRUE(fs::is_empty(path("outside")));
}

TEST_F(ZipTest, UnreadableArchiveFailsWithIo) {
    FileContents::writeAtomically(path("broken.zip"), "not a zip archive");
    EXPECT_EQ(unzip(path("broken.zip"), path("out")), GeneralError::io);
    // A path that does not exist fails the same way as a file that is not a zip.
    EXPECT_EQ(unzip(path("missing.zip"), path("out")), GeneralError::io);
    // Neither a FIFO nor a folder is read: the FIFO would wait for a writer for good.
    ASSERT_EQ(mkfifo(path("fifo.zip").c_str(), 0600), 0);
    EXPECT_EQ(unzip(path("fifo.zip"), path("out")), GeneralError::io);
    fs::create_directories(path("folder.zip"));
    EXPECT_EQ(unzip(path("folder.zip"), path("out")), GeneralError::io);
}

// A small archive of zeros that unpacks to 40 MB.
std::string makeZipBomb(const std::string& path) {
    // 20 << 20 is 20 MiB of zeros per entry, which deflates to very little, so the archive stays
    // under the 1 MiB the test checks.
    return makeZip(path, {{"kept.txt", "k"}, {"a.bin", std::string(20 << 20, '\0')}, {"b.bin", std::string(20 << 20, '\0')}});
}

TEST_F(ZipTest, UnpackingStopsAtTheSizeLimitAndLeavesNothing) {
    auto archive = makeZipBomb(path("bomb.zip"));
    ASSERT_LT(fs::file_size(archive), 1u << 20);
    // The fourth argument sets a 10 MiB limit (10 << 20), smaller than either 20 MiB entry. The
    // folder did not exist before, so none of it may remain after the failure.
    auto status = ZipReader::unzip(archive, path("new-folder"), nullptr, 10 << 20);
    EXPECT_FALSE(status.isOk());
    EXPECT_FALSE(fs::exists(path("new-folder")));

    // In a folder that was there before, only the archive's own files go.
    profile.writeFile("old-folder/mine.txt", "mine");
    EXPECT_FALSE(ZipReader::unzip(archive, path("old-folder"), nullptr, 10 << 20).isOk());
    EXPECT_EQ(FileContents::read(path("old-folder/mine.txt")), "mine");
    EXPECT_FALSE(fs::exists(path("old-folder/kept.txt")));
    EXPECT_FALSE(fs::exists(path("old-folder/a.bin")));
}

TEST_F(ZipTest, EntriesThatExpandBeyondRealArchivesAreRefusedWithinAnyDiskLimit) {
    std::string varied;
    // Unsigned arithmetic makes n wrap modulo 2^32; bits 16 and up pick a letter from a to z,
    // giving 4 MiB of text that compresses far less than a run of zeros.
    for (std::uint32_t n = 1; varied.size() < (4u << 20); n = n * 1103515245u + 12345u) {
        varied += static_cast<char>('a' + (n >> 16) % 26);
    }
    struct Case {
        std::string name;
        ZipEntries entries;
        bool unpacks;
    };
    // Without an explicit limit the unpacker must still refuse an entry whose expansion is
    // extreme. 64 MiB of zeros is refused with a description mentioning a zip bomb, while 512 KiB
    // of zeros unpacks.
    const Case cases[] = {
        {"varied text", {{"text.txt", varied}}, true},
        {"small run of zeros, under the floor", {{"zeros.bin", std::string(512 << 10, '\0')}}, true},
        {"64 MiB of zeros", {{"kept.txt", "k"}, {"zeros.bin", std::string(64 << 20, '\0')}}, false},
    };
    for (const auto& c : cases) {
        auto archive = makeZip(path("case.zip"), c.entries);
        auto status = ZipReader::unzip(archive, path("out"), nullptr);
        EXPECT_EQ(status.isOk(), c.unpacks) << c.name;
        if (!c.unpacks) {
            EXPECT_NE(status.error().description().find("zip bomb"), std::string::npos) << c.name;
            EXPECT_FALSE(fs::exists(path("out"))) << c.name;
        }
        // All cases share the out folder, so it is removed after each case whatever the outcome.
        fs::remove_all(path("out"));
    }
}

TEST_F(ZipTest, OneUnpackingMayTakeAtMostAQuarterOfItsFileSystem) {
    struct statvfs info;
    ASSERT_EQ(statvfs(profile.root().c_str(), &info), 0);
    // The file system's total size is f_blocks times f_frsize; with 1,000,000 blocks of 4096 bytes
    // the quarter is 1,024,000,000 bytes. A budget whose own limit is UINT64_MAX must still refuse
    // one byte more than that.
    std::uint64_t quarter = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize / 4;
    UnpackBudget budget(profile.root(), UINT64_MAX);
    EXPECT_FALSE(budget.fits(quarter + 1));
    // A budget limit below the quarter is the one that applies, and a request equal to the limit
    // fits.
    EXPECT_TRUE(UnpackBudget(profile.root(), 1000).fits(1000));
}

TEST_F(ZipTest, UnpackingOnASmallDiskFailsWithIoBeforeTheDiskIsFull) {
    auto disk = path("small-disk");
    fs::create_directories(disk);
    // A quarter of the 96 MiB disk is 24 MiB, below the bomb's 40 MiB, so the budget refuses
    // before the disk fills.
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=96m") != 0) {
        GTEST_SKIP() << "mounting a small disk needs privileges";
    }
    auto archive = makeZipBomb(path("bomb.zip"));
    EXPECT_EQ(unzip(archive, disk + "/out"), GeneralError::io);
    // No out folder or partial file may be left on the small disk.
    EXPECT_TRUE(fs::is_empty(disk));
    umount(disk.c_str());
}

TEST_F(ZipTest, WriterKeepsEntryOrderAndCompressionOfEachEntry) {
    // 5000 '{' characters give a deflated entry whose uncompressed size can be checked after
    // reading it back.
    FileContents::writeAtomically(path("source.json"), std::string(5000, '{'));
    auto archivePath = path("project.prj");
    ZipWriter writer(archivePath);
    ASSERT_TRUE(writer.addData("mimetype", "application/x-project", ZipWriter::Compression::stored).isOk());
    ASSERT_TRUE(writer.addDirectory("images/").isOk());
    ASSERT_TRUE(writer.addFile("images/data.json", path("source.json"), ZipWriter::Compression::deflated).isOk());
    ASSERT_TRUE(writer.addData("z-last.txt", "", ZipWriter::Compression::stored).isOk());
    // The test expects ZipWriter to write the archive file only when it is closed.
    EXPECT_FALSE(fs::exists(archivePath)) << "written only when closed";
    ASSERT_TRUE(writer.close().isOk());

    int error = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(zip_get_num_entries(archive, 0), 4);
    struct Expected {
        const char* name;
        zip_uint16_t method;
        zip_uint64_t size;
    };
    // mimetype is 21 bytes, the length of application/x-project; the directory entry and the empty
    // file are stored with size 0.
    const Expected expected[] = {{"mimetype", ZIP_CM_STORE, 21},
                                 {"images/", ZIP_CM_STORE, 0},
                                 {"images/data.json", ZIP_CM_DEFLATE, 5000},
                                 {"z-last.txt", ZIP_CM_STORE, 0}};
    for (zip_uint64_t index = 0; index < 4; ++index) {
        zip_stat_t stat;
        ASSERT_EQ(zip_stat_index(archive, index, 0, &stat), 0);
        EXPECT_STREQ(stat.name, expected[index].name);
        EXPECT_EQ(stat.comp_method, expected[index].method) << stat.name;
        EXPECT_EQ(stat.size, expected[index].size) << stat.name;
    }
    // zip_discard closes the read-only handle without writing anything back.
    zip_discard(archive);
    EXPECT_EQ(unzip(archivePath, path("unpacked")), std::nullopt);
    EXPECT_EQ(FileContents::read(path("unpacked/images/data.json")), std::string(5000, '{'));
}

TEST_F(ZipTest, WriterReportsFailures) {
    // A source file that vanished is found out when the archive is written.
    ZipWriter writer(path("a.zip"));
    FileContents::writeAtomically(path("gone.txt"), "soon gone");
    ASSERT_TRUE(writer.addFile("gone.txt", path("gone.txt"), ZipWriter::Compression::stored).isOk());
    fs::remove(path("gone.txt"));
    // The missing source makes close fail, and no partial archive may be left at the target path.
    EXPECT_FALSE(writer.close().isOk());
    EXPECT_FALSE(fs::exists(path("a.zip")));
}

} // namespace
} // namespace zeb::test
