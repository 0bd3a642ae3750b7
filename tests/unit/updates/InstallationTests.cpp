/*
 * Installs update archives into an UpdatedBundleStorage through createDB and checks what readers
 * and the tables see. InstallationTest::install unpacks through FileTransfer, records every
 * progress fraction and waits for the completion, which must arrive on the main thread.
 * LargeUpdateTest builds 3000 files in 30 folders. It summarises a database as its stored map text
 * plus old, new or mixed. Its tests require a concurrent reader never to see a mix. A runner
 * killed at any tenth of its run must leave one whole set that the next run completes.
 */
#include "UpdateTest.h"

#include "core/AppDirectories.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zeb::test {
namespace {

using testing::ElementsAre;
namespace fs = std::filesystem;

class InstallationTest : public UpdateTest {
protected:
    // Installs the archive through the file transfer's unzip and waits for the outcome.
    std::optional<FileStorageError> install(UpdatedBundleStorage& database, const std::string& archive,
                                            std::vector<std::string> filesToDelete = {},
                                            const std::string& filemap = R"({"ts":7})") {
        bool done = false;
        std::optional<FileStorageError> outcome;
        database.createDB(
            archive, [this](double fraction) { progress.push_back(fraction); }, "rdw-filemap.json",
            std::move(filesToDelete), filemap,
            [&](std::optional<FileStorageError> failure) {
                EXPECT_TRUE(MainQueue::isMainThread());
                outcome = failure;
                done = true;
            },
            [](const std::string& archivePath, const std::string& folder, auto progress, auto completion) {
                // Any unzip error becomes one fixed message and success becomes nullopt, the shape
                // createDB's unpack callback takes.
                FileTransfer::shared().unzipFile(archivePath, folder, progress, [completion](auto error) {
                    completion(error ? std::optional<std::string>("unzip failed") : std::nullopt);
                });
            });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return outcome;
    }

    std::vector<double> progress;
};

// An update of many files: every file of the old set changes its bytes.
class LargeUpdateTest : public InstallationTest {
protected:
    static constexpr int kFiles = 3000;

    LargeUpdateTest() {
        for (int i = 0; i < kFiles; ++i) {
            // i % 30 spreads the files over folders f0 to f29, 100 in each; for example i = 37
            // gives f7/file37.txt.
            names.push_back("f" + std::to_string(i % 30) + "/file" + std::to_string(i) + ".txt");
        }
    }
    std::map<std::string, std::string> files(const std::string& bytes) const {
        std::map<std::string, std::string> set;
        for (const auto& name : names) {
            set[name] = bytes;
        }
        return set;
    }
    // "old", "new" or "mixed", with the stored map's text in front.
    std::string installedSet(UpdatedBundleStorage& database) const {
        std::set<std::string> seen;
        for (const auto& name : names) {
            seen.insert(text(database, name));
        }
        // All files reading old under map {"ts":1} gives {"ts":1} old; any two different texts
        // among the files give mixed.
        return text(database, "rdw-filemap.json") + " " + (seen.size() == 1 ? *seen.begin() : "mixed");
    }

    std::vector<std::string> names;
};

TEST_F(LargeUpdateTest, ReadersSeeTheOldSetOrTheNewSetNeverAMix) {
    auto database = makeDatabase("update.db", {});
    ASSERT_EQ(install(*database, makeArchive("old.zip", files("old")), {}, R"({"ts":1})"), std::nullopt);
    auto archive = makeArchive("new.zip", files("new"));

    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::vector<std::string> faults;
    std::thread reader([&] {
        bool sawNew = false;
        // The loop keeps reading until stop is set after install has returned.
        for (long i = 0; !stop; ++i) {
            // The map is read first: once it is the new one, every file must be new too.
            bool newMap = text(*database, "rdw-filemap.json") == R"({"ts":2})";
            // The index i * 7919 modulo the 3000 names jumps across the set instead of reading
            // files in order.
            auto bytes = text(*database, names[static_cast<size_t>(i * 7919) % names.size()]);
            // A missing file is always a fault. An old file is a fault once new bytes or the new
            // map have been seen, because the switch to the new set must appear all at once.
            if (bytes == "<missing>" || (bytes == "old" && (sawNew || newMap))) {
                faults.push_back(std::to_string(i) + ": " + bytes + (newMap ? " under the new map" : ""));
            }
            sawNew = sawNew || bytes == "new";
            ++reads;
        }
    });
    auto outcome = install(*database, archive, {}, R"({"ts":2})");
    // reads is sampled before stop, so the count covers only reads made during the installation;
    // more than 100 shows the reader really ran alongside it.
    long readsDuringInstall = reads;
    stop = true;
    reader.join();
    EXPECT_EQ(outcome, std::nullopt);
    EXPECT_GT(readsDuringInstall, 100);
    EXPECT_TRUE(faults.empty()) << faults.size() << " mixed reads, first " << faults.front();
    EXPECT_EQ(installedSet(*database), R"({"ts":2} new)");
}

TEST_F(LargeUpdateTest, AKilledInstallationLeavesOneWholeSetAndTheNextRepairsIt) {
    auto base = path("base.db");
    {
        auto database = makeDatabase("base.db", {});
        ASSERT_EQ(install(*database, makeArchive("old.zip", files("old")), {}, R"({"ts":1})"), std::nullopt);
    }
    auto archive = makeArchive("new.zip", files("new"));
    auto startRunner = [&](const std::string& databasePath) {
        pid_t pid = fork();
        if (pid == 0) {
            // The child replaces itself with the runner, passing the resources, the copied
            // database, the archive and the new map text; if exec fails it exits with 127.
            execl(ZEB_INSTALL_RUNNER, ZEB_INSTALL_RUNNER, profile.resources().c_str(), databasePath.c_str(),
                  archive.c_str(), R"({"ts":2})", static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    };
    auto exitStatus = [](pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A normal exit yields its code; death by a signal yields 128 plus the signal number, so
        // SIGKILL (9) reads as 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    };

    auto full = path("full.db");
    fs::copy_file(base, full);
    auto started = std::chrono::steady_clock::now();
    // An uninterrupted run on a copy of the base measures how long one installation takes.
    ASSERT_EQ(exitStatus(startRunner(full)), 0);
    auto duration = std::chrono::steady_clock::now() - started;

    for (int tenth = 1; tenth <= 9; ++tenth) {
        auto trial = path("trial" + std::to_string(tenth) + ".db");
        fs::copy_file(base, trial);
        pid_t runner = startRunner(trial);
        // Each trial is killed after tenth/10 of that time; for a 2 s run, tenth 3 kills after 600
        // ms.
        std::this_thread::sleep_for(duration * tenth / 10);
        kill(runner, SIGKILL);
        exitStatus(runner);
        UpdatedBundleStorage database(trial, schemaScript());
        auto set = installedSet(database);
        // Reopened after the kill, the database must hold the whole old set with its map or the
        // whole new set with its map.
        EXPECT_TRUE(set == R"({"ts":1} old)" || set == R"({"ts":2} new)") << "killed at " << tenth << "/10: " << set;
    }
    // The next installation finds the old set and completes it.
    auto last = path("trial9.db");
    // trial9 was killed at 9/10 of the run, and a full rerun on it must end with the new set.
    ASSERT_EQ(exitStatus(startRunner(last)), 0);
    UpdatedBundleStorage repaired(last, schemaScript());
    EXPECT_EQ(installedSet(repaired), R"({"ts":2} new)");
}

TEST_F(InstallationTest, ImportsVisibleFilesAndRecordsTheirFolders) {
    auto database = makeDatabase("update.db", {{"img/old.png", "old"}, {"img/kept.png", "kept"}});
    auto archive = makeArchive("update.zip", {{"index.json", R"({"a":1})"},
                                              {"fonts/a.woff", "font"},
                                              {"fonts/.hidden", "secret"},
                                              {"empty/nothing.txt", ""},
                                              {"deep/er/c.js", "c"}});
    // The delete list names /img/old.png with a leading slash, yet the stored img/old.png is still
    // removed.
    EXPECT_EQ(install(*database, archive, {"/img/old.png"}), std::nullopt);

    // The hidden file and the empty file get no rows, while rdw-filemap.json is stored next to the
    // archive's files.
    EXPECT_EQ(rows(*database, "tbl_file"),
              (std::set<std::string>{"index.json", "fonts/a.woff", "deep/er/c.js", "img/kept.png", "rdw-filemap.json"}));
    EXPECT_EQ(text(*database, "index.json"), R"({"a":1})") << "read back inflated";
    EXPECT_EQ(text(*database, "rdw-filemap.json"), R"({"ts":7})");
    // The empty file is not stored, its folder still is; intermediate folders are not.
    EXPECT_EQ(rows(*database, "tbl_dir"), (std::set<std::string>{"fonts", "empty", "deep/er"}));
    ASSERT_FALSE(progress.empty());
    // The last progress report must be exactly 1.0.
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    // The unpacked copy is gone once imported.
    EXPECT_TRUE(fs::is_empty(AppDirectories::temporary()));
}

TEST_F(InstallationTest, TheFolderTableHoldsOnlyTheFoldersOfTheLastArchive) {
    auto database = makeDatabase("update.db", {});
    ASSERT_EQ(install(*database, makeArchive("first.zip", {{"fonts/a.woff", "a"}, {"img/x.png", "x"}})),
              std::nullopt);
    ASSERT_EQ(install(*database, makeArchive("second.zip", {{"fonts/b.woff", "b"}})), std::nullopt);
    // The second archive's folders replace the first's in tbl_dir, so img is dropped even though
    // img/x.png stays.
    EXPECT_EQ(rows(*database, "tbl_dir"), std::set<std::string>{"fonts"});
    EXPECT_TRUE(database->fileExists("img/x.png")) << "earlier files stay";
    EXPECT_TRUE(database->fileExists("fonts/b.woff"));
}

TEST_F(InstallationTest, AnArchiveThatCannotBeUnpackedChangesNothing) {
    auto database = makeDatabase("update.db", {{"img/old.png", "old"}});
    auto archive = profile.writeFile("broken.zip", "this is no zip archive");
    // A broken archive gives fileIO: files named for deletion stay, no map is stored, an error is
    // logged, and no unpacked copy is left.
    EXPECT_EQ(install(*database, archive, {"img/old.png"}), FileStorageError::fileIO);
    EXPECT_TRUE(database->fileExists("img/old.png"));
    EXPECT_FALSE(database->fileExists("rdw-filemap.json"));
    EXPECT_FALSE(log.at(spdlog::level::err).empty());
    EXPECT_TRUE(fs::is_empty(AppDirectories::temporary()));
}

} // namespace
} // namespace zeb::test
