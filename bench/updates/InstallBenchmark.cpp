// Installing an update archive of 5,000 small files (about 50 MB) into the updated-bundle
// database as the updater does (staged in batches, then switched in by one transaction so that
// readers never see a mix), against the floor of unpacking the same archive and inserting the
// same rows in one single transaction, in alternating pairs of the same run.
#include "../Report.h"
#include "core/Bundle.h"
#include "core/files/FileContents.h"
#include "core/queues/MainQueue.h"
#include "storage/DatabaseConnection.h"
#include "storage/DatabaseStorage.h"
#include "storage/DeflateCodec.h"
#include "storage/UpdatedBundleStorage.h"
#include "transfer/FileTransfer.h"
#include "transfer/ZipReader.h"
#include "transfer/ZipWriter.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

int fileCount = 5000;
constexpr std::size_t kFileSize = 10'000;
using zeb::bench::seconds;

// Text like a web app's sources: words from a small vocabulary, so it compresses as they do.
std::string sourceText(std::mt19937& random, std::size_t size) {
    static const char* words[] = {"function", "return", "var", "const", "this.", "if (", "} else {", "=>",
                                  "document", "window", "\n", "    ", "null", "true", ";", "0x1f"};
    std::string text;
    while (text.size() < size) {
        text += words[random() % std::size(words)];
        text += std::to_string(random() % 1000);
    }
    text.resize(size);
    return text;
}

std::string makeArchive(const fs::path& root) {
    auto archive = (root / "update.zip").string();
    zeb::ZipWriter writer(archive);
    std::mt19937 random(42);
    for (int index = 0; index < fileCount; ++index) {
        auto name = "app/module" + std::to_string(index % 50) + "/file" + std::to_string(index) +
                    (index % 10 == 0 ? ".json" : ".js");
        if (!writer.addData(name, sourceText(random, kFileSize), zeb::ZipWriter::Compression::deflated).isOk()) {
            std::fprintf(stderr, "cannot add %s\n", name.c_str());
            std::exit(1);
        }
    }
    if (!writer.close().isOk()) {
        std::fprintf(stderr, "cannot write the archive\n");
        std::exit(1);
    }
    return archive;
}

std::string schema() {
    auto script = zeb::FileContents::read(ZEB_SCHEMA_PATH);
    if (!script) {
        std::fprintf(stderr, "cannot read the schema %s\n", ZEB_SCHEMA_PATH);
        std::exit(1);
    }
    return *script;
}

// The installation as the updater runs it, until its completion arrives on the main queue.
double installation(const fs::path& root, const std::string& archive, int round) {
    zeb::UpdatedBundleStorage database((root / ("update" + std::to_string(round) + ".db")).string(), schema());
    bool done = false;
    std::optional<zeb::FileStorageError> outcome;
    auto unzip = [](const std::string& archivePath, const std::string& folder, auto progress, auto completion) {
        zeb::FileTransfer::shared().unzipFile(archivePath, folder, progress, [completion](auto error) {
            completion(error ? std::optional<std::string>("unzip failed") : std::nullopt);
        });
    };
    double elapsed = seconds([&] {
        database.createDB(archive, nullptr, "rdw-filemap.json", {}, "{}", [&](auto failure) {
            outcome = failure;
            done = true;
        }, unzip);
        zeb::MainQueue::runUntil([&] { return done; }, 600);
    });
    if (!done || outcome) {
        std::fprintf(stderr, "the installation failed\n");
        std::exit(1);
    }
    return elapsed;
}

// Unpacking the same archive and writing the same rows (JSON deflated) in one transaction.
double floorTime(const fs::path& root, const std::string& archive, int round) {
    auto folder = root / ("floor" + std::to_string(round));
    auto path = (root / ("floor" + std::to_string(round) + ".db")).string();
    std::string error;
    auto queue = zeb::DatabaseQueue::open(path, zeb::DatabaseConnection::Mode::readWrite, error);
    queue->inDatabase([](zeb::DatabaseConnection& connection) { connection.execute(schema()); });
    double elapsed = seconds([&] {
        if (!zeb::ZipReader::unzip(archive, folder.string(), nullptr).isOk()) {
            std::fprintf(stderr, "the floor's unzip failed\n");
            std::exit(1);
        }
        queue->inTransaction([&](zeb::DatabaseConnection& connection, bool&) {
            for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                if (!entry.is_regular_file()) {
                    continue;
                }
                auto relative = entry.path().lexically_relative(folder).generic_string();
                auto bytes = *zeb::FileContents::read(entry.path().string());
                bool json = relative.ends_with(".json");
                auto stored = json ? *zeb::DeflateCodec::compress(bytes, 5) : bytes;
                auto write = connection.prepare(
                    "REPLACE INTO tbl_file (path, parent_dir, compressed, size, data) VALUES (?, ?, ?, ?, ?)");
                write.bindText(1, relative)
                    .bindText(2, relative.substr(0, relative.rfind('/')))
                    .bindInteger(3, json ? 1 : 0)
                    .bindInteger(4, static_cast<std::int64_t>(stored.size()))
                    .bindBlob(5, stored)
                    .run();
            }
        });
        fs::remove_all(folder);
    });
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    bool quick = zeb::bench::quickMode(argc, argv);
    if (quick) {
        fileCount = 200;
    }
    gchar* made = g_dir_make_tmp("zeb-install-bench-XXXXXX", nullptr);
    fs::path root = made;
    g_free(made);
    fs::create_directories(root / "resources");
    std::ofstream(root / "resources/info.json") << R"({"CFBundleIdentifier":"app.zeb.Bench"})";
    g_setenv("XDG_CACHE_HOME", (root / "cache").c_str(), TRUE);
    zeb::Bundle::setMain((root / "resources").string());
    zeb::MainQueue::adoptCurrentThread();

    auto archive = makeArchive(root);
    zeb::bench::Report report("update archive of " + std::to_string(fileCount) + " files, " +
                              std::to_string(fileCount * kFileSize / 1000000) + " MB unpacked, " +
                              std::to_string(fs::file_size(archive) / 1000000) +
                              " MB packed: medians of alternating pairs");
    int installed = 0, floored = 0;
    auto pairs = zeb::bench::alternate(
        zeb::bench::pairCount(quick), [&] { return installation(root, archive, installed++); },
        [&] { return floorTime(root, archive, floored++); });
    report.compare("installation", "s", "floor", pairs, zeb::bench::atMost(2.0));
    report.finish();
    fs::remove_all(root);
    return 0;
}
