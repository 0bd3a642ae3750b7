// Installs one update archive into an updated-bundle database and ends: the process the
// installation tests kill half-way.
// Usage: zeb_install_runner RESOURCES DATABASE ARCHIVE FILEMAP
#include "core/Bundle.h"
#include "core/files/FileContents.h"
#include "core/queues/MainQueue.h"
#include "storage/UpdatedBundleStorage.h"
#include "transfer/ZipReader.h"

#include <cstdio>

int main(int argc, char** argv) {
    // Wrong usage exits with 2. Otherwise 0 means the installation completed without error, and 1
    // means it failed or did not finish.
    if (argc != 5) {
        std::fprintf(stderr, "usage: zeb_install_runner RESOURCES DATABASE ARCHIVE FILEMAP\n");
        return 2;
    }
    // The current thread becomes the main queue, so callbacks queued there run inside runUntil
    // below.
    zeb::MainQueue::adoptCurrentThread();
    zeb::Bundle::setMain(argv[1]);
    // A schema file that cannot be read gives an empty script.
    zeb::UpdatedBundleStorage database(argv[2], zeb::FileContents::read(ZEB_SCHEMA_PATH).value_or(""));
    bool done = false;
    std::optional<zeb::FileStorageError> outcome;
    database.createDB(
        argv[3], nullptr, "rdw-filemap.json", {}, argv[4],
        [&](std::optional<zeb::FileStorageError> failure) {
            outcome = failure;
            done = true;
        },
        [](const std::string& archive, const std::string& folder, auto, auto completion) {
            auto unpacked = zeb::ZipReader::unzip(archive, folder, nullptr);
            completion(unpacked.isOk() ? std::nullopt : std::optional<std::string>("unzip failed"));
        });
    // The queue runs until done is set, with 300 as the bound given to runUntil.
    zeb::MainQueue::runUntil([&] { return done; }, 300);
    return done && !outcome ? 0 : 1;
}
