/*
 * Packs a web-app folder into a bundle database written beside the output and then moved over it.
 * collectFiles maps every visible file to its storage key and rejects keys that cannot be made,
 * clash with each other or take the file map's name. writeDatabase stores each file, records its
 * folder, builds the file map from the stored entries and compacts the result. pack runs both
 * steps and replaces the output only when writing succeeded.
 */
#include "BundlePacker.h"
#include "WebAppFolder.h"

#include "core/files/FileContents.h"
#include "core/files/Hashing.h"
#include "storage/DatabaseStorage.h"
#include "storage/UpdatedBundleStorage.h"
#include "updates/RDWFilemap.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace zeb {
namespace fs = std::filesystem;
namespace {

// The absolute path to read the bytes from, and the modification time that goes into the file map.
struct PackedFile {
    fs::path source;
    std::int64_t timestamp;
};

// Every non-empty, non-hidden regular file by its storage key, in path order.
Result<std::map<std::string, PackedFile>> collectFiles(const fs::path& folder) {
    auto visible = WebAppFolder::visibleFiles(folder);
    if (!visible) {
        return visible.error();
    }
    std::map<std::string, PackedFile> files;
    for (const auto& entry : *visible) {
        auto key = DatabaseStorage::normalizedURL(entry.relativePath);
        if (!key) {
            return Error("the file name is no relative URL: " + entry.relativePath);
        }
        // The packer writes this entry itself, so a folder file under that name would be
        // overwritten.
        if (*key == BundlePacker::fileListName) {
            return Error(std::string("the web app must not hold its own ") + BundlePacker::fileListName);
        }
        // emplace fails when two relative paths normalize to one key.
        if (!files.emplace(*key, PackedFile{entry.absolutePath, entry.modificationTime}).second) {
            return Error("two files are stored under one path: " + *key);
        }
    }
    return files;
}

std::string folderOf(const std::string& key) {
    // "a/b/c.js" gives "a/b"; "c.js" has no slash and gives an empty string.
    auto slash = key.rfind('/');
    return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

Status writeDatabase(const std::string& path, const BundlePacker::Options& options,
                     const std::map<std::string, PackedFile>& files) {
    UpdatedBundleStorage database(path, options.schemaScript);
    std::vector<File> entries;
    std::set<std::string> folders;
    // Starts at 0, so an empty folder with no time stamp option gets a map time stamp of 0.
    std::int64_t newest = 0;
    for (const auto& [key, file] : files) {
        auto bytes = FileContents::read(file.source.string());
        if (!bytes) {
            return Error("cannot read " + file.source.string());
        }
        if (!database.createFile(*bytes, key, true)) {
            return Error("cannot store " + key);
        }
        if (auto folder = folderOf(key); !folder.empty()) {
            // Only the immediate folder of each file goes into the set; "a/b/c.js" adds "a/b" but
            // not "a".
            folders.insert(folder);
        }
        entries.push_back({key, hashedKey(*bytes), file.timestamp, static_cast<std::int64_t>(bytes->size())});
        newest = std::max(newest, file.timestamp);
    }
    database.createDirectories(folders);
    // A time stamp given in the options wins over the newest modification time.
    RDWFilemap filemap{options.timestamp.value_or(newest), entries};
    database.updateFilemap(BundlePacker::fileListName, filemap.encode());
    if (!database.fileExists(BundlePacker::fileListName)) {
        return Error("cannot store the file map");
    }
    // The shipped file is opened read-only, so it keeps no write-ahead log.
    std::string error;
    database.queue().inDatabase([&](DatabaseConnection& connection) {
        // Runs after every write, so the compacted file holds all rows; a failure lands in error.
        connection.execute("PRAGMA journal_mode = DELETE; VACUUM;", &error);
    });
    return error.empty() ? Status::ok() : Status(Error("cannot finish the database: " + error));
}

} // namespace

Status BundlePacker::pack(const Options& options) {
    if (!fs::is_directory(options.webappFolder)) {
        return Error("no web-app folder at " + options.webappFolder);
    }
    auto files = collectFiles(options.webappFolder);
    if (!files) {
        return files.error();
    }
    std::error_code error;
    fs::create_directories(fs::path(options.outputPath).parent_path(), error);
    // The partial database is written beside the output, and the output is touched only by the
    // rename.
    auto temporary = options.outputPath + ".packing";
    // Clears a temporary left by an earlier run, so writing starts from an empty file.
    fs::remove(temporary, error);
    auto written = writeDatabase(temporary, options, *files);
    if (written.isOk()) {
        fs::rename(temporary, options.outputPath, error);
        if (error) {
            written = Error("cannot replace " + options.outputPath + ": " + error.message());
        }
    }
    // Removes the temporary and its SQLite side files; after a successful rename only side files
    // can remain.
    for (const char* leftover : {"", "-wal", "-shm"}) {
        fs::remove(temporary + leftover, error);
    }
    return written;
}

} // namespace zeb
