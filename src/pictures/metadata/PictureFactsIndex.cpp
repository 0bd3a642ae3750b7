/*
 * Keeps picture facts in an SQLite table keyed by device and inode, guarded by one mutex. factsOf
 * looks up every file in one read transaction. The caller's Reader then fills the misses in
 * parallel outside the lock, and the files that did not change meanwhile are stored. openLocked
 * opens lazily, reopens when the path changes, and marks the file unusable after two failed
 * attempts. Any failed read or write deletes the database files through discardLocked, so the next
 * call starts afresh.
 */
#include "pictures/metadata/PictureFactsIndex.h"

#include "core/AppDirectories.h"
#include "core/Log.h"
#include "core/queues/ParallelWork.h"
#include "storage/DatabaseConnection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace zeb {
namespace {

// Raised whenever the table changes, so that an index of another layout is rebuilt.
constexpr int layoutVersion = 1;

// UNIQUE (device, inode) lets INSERT OR REPLACE overwrite the entry of a file whose size or time
// changed.
constexpr const char* layout =
    "CREATE TABLE IF NOT EXISTS facts (device INTEGER NOT NULL, inode INTEGER NOT NULL, size INTEGER NOT NULL,"
    " modified INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL, date REAL,"
    " png INTEGER NOT NULL, UNIQUE (device, inode));";

} // namespace

PictureFactsIndex& PictureFactsIndex::shared() {
    static auto* index = new PictureFactsIndex(std::nullopt, defaultCapacity);
    return *index;
}

PictureFactsIndex::PictureFactsIndex(std::optional<std::string> path, std::int64_t capacity)
    : fixedPath_(std::move(path)), capacity_(capacity) {}

std::string PictureFactsIndex::currentPath() const {
    return fixedPath_ ? *fixedPath_ : AppDirectories::temporary() + "/picture-facts.sqlite";
}

PictureFactsIndex::~PictureFactsIndex() = default;

std::optional<PictureFactsIndex::Key> PictureFactsIndex::keyOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    // modified joins seconds and nanoseconds; for example, 1.5 s past the epoch gives
    // 1'500'000'000.
    return Key{static_cast<std::int64_t>(info.st_dev), static_cast<std::int64_t>(info.st_ino), info.st_size,
               info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
}

bool PictureFactsIndex::openLocked() {
    // A changed path drops the open connection and forgets an earlier failure, so the new file
    // gets its own attempts.
    if (auto path = currentPath(); path != path_) {
        database_.reset();
        unusable_ = false;
        path_ = path;
    }
    if (database_ || unusable_) {
        return database_ != nullptr;
    }
    AppDirectories::createDirectory(std::filesystem::path(path_).parent_path().string(), 0700);
    // A first attempt that finds a damaged or foreign file deletes it, so the second attempt
    // creates a fresh database.
    for (int attempt = 0; attempt < 2 && !database_; ++attempt) {
        std::string message;
        auto connection = DatabaseConnection::open(path_, DatabaseConnection::Mode::readWrite, message);
        if (connection && isUsable(*connection, message)) {
            database_ = std::make_unique<DatabaseConnection>(std::move(*connection));
            break;
        }
        connection.reset();
        discardLocked(message);
    }
    if (!database_) {
        // Listings still work, reading every header; the next start tries again.
        unusable_ = true;
    }
    return database_ != nullptr;
}

bool PictureFactsIndex::isUsable(DatabaseConnection& connection, std::string& message) {
    {
        auto check = connection.prepare("PRAGMA quick_check;");
        // quick_check answers a single "ok" row for a sound database.
        if (!check.nextRow() || check.text(0) != "ok") {
            message = "the index fails its check";
            return false;
        }
        auto version = connection.prepare("PRAGMA user_version;");
        auto tables = connection.prepare("SELECT count(*) FROM sqlite_master;");
        bool current = version.nextRow() && version.integer(0) == layoutVersion;
        // A version mismatch is allowed only for a database without any tables, which is then
        // given the layout; otherwise it is rejected and discarded.
        if (!current && !(tables.nextRow() && tables.integer(0) == 0)) {
            message = "an index of another layout";
            return false;
        }
    }
    // CREATE TABLE IF NOT EXISTS keeps an existing table; the version is written on every open.
    return connection.execute(std::string(layout) + "PRAGMA user_version = " + std::to_string(layoutVersion) + ";",
                              &message);
}

void PictureFactsIndex::discardLocked(const std::string& reason) {
    ZLOG_WARNING("Rebuilding the picture index {}: {}", path_, reason);
    database_.reset();
    // Removes the database together with its write-ahead log, shared memory and rollback journal,
    // so nothing of the old file survives.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        unlink((path_ + suffix).c_str());
    }
}

std::optional<PictureFactsIndex::Facts> PictureFactsIndex::lookupLocked(const Key& key) {
    std::optional<std::string> failure;
    auto facts = readEntryLocked(key, failure);
    if (failure) {
        discardLocked(*failure);
    }
    return facts;
}

std::optional<PictureFactsIndex::Facts> PictureFactsIndex::readEntryLocked(const Key& key,
                                                                           std::optional<std::string>& failure) {
    auto statement = database_->prepare(
        "SELECT size, modified, width, height, date, png FROM facts WHERE device = ?1 AND inode = ?2;");
    statement.bindInteger(1, key.device).bindInteger(2, key.inode);
    // A miss and a failed step both return none here; only the statement's error, when set, makes
    // lookupLocked discard the index.
    if (!statement.nextRow()) {
        failure = statement.error();
        return std::nullopt;
    }
    Facts facts;
    facts.size = PixelSize{statement.integer(2), statement.integer(3)};
    // A row for the same inode but with another size or time belongs to an older state of the file
    // and is ignored.
    bool current = statement.integer(0) == key.size && statement.integer(1) == key.modified;
    // An entry of impossible values was not written by us: it is read anew.
    if (!current || facts.size.width <= 0 || facts.size.height <= 0) {
        return std::nullopt;
    }
    facts.date = statement.real(4);
    facts.png = statement.integer(5) != 0;
    return facts;
}

void PictureFactsIndex::storeLocked(const std::vector<std::pair<Key, Facts>>& entries) {
    if (entries.empty() || !openLocked()) {
        return;
    }
    std::string message;
    // IMMEDIATE takes the write lock up front, so all inserts and the trim commit as one.
    if (!database_->execute("BEGIN IMMEDIATE;", &message)) {
        discardLocked(message);
        return;
    }
    if (auto failure = writeEntriesLocked(entries)) {
        database_->execute("ROLLBACK;");
        discardLocked(*failure);
    }
}

std::optional<std::string> PictureFactsIndex::writeEntriesLocked(const std::vector<std::pair<Key, Facts>>& entries) {
    for (const auto& [key, facts] : entries) {
        auto statement = database_->prepare(
            "INSERT OR REPLACE INTO facts (device, inode, size, modified, width, height, date, png)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8);");
        statement.bindInteger(1, key.device).bindInteger(2, key.inode).bindInteger(3, key.size);
        statement.bindInteger(4, key.modified).bindInteger(5, facts.size.width).bindInteger(6, facts.size.height);
        statement.bindReal(7, facts.date).bindInteger(8, facts.png ? 1 : 0);
        if (!statement.run()) {
            return statement.error().value_or("cannot write");
        }
    }
    // Replaced entries move to the end of the row order, so the oldest writes go first.
    auto prune = database_->prepare("DELETE FROM facts WHERE rowid <= (SELECT max(rowid) FROM facts) - ?1;");
    prune.bindInteger(1, capacity_);
    std::string message;
    if (!prune.run()) {
        return prune.error().value_or("cannot trim");
    }
    if (!database_->execute("COMMIT;", &message)) {
        return message;
    }
    return std::nullopt;
}

std::vector<std::optional<PictureFactsIndex::Facts>> PictureFactsIndex::factsOf(const std::vector<File>& files,
                                                                               const Reader& read) {
    std::vector<std::optional<Facts>> facts(files.size());
    std::vector<std::size_t> misses;
    {
        std::lock_guard lock(mutex_);
        // One read transaction spans all lookups of the batch; if BEGIN fails, the lookups still
        // run without it.
        bool open = openLocked() && database_->execute("BEGIN;");
        for (std::size_t i = 0; i < files.size(); ++i) {
            // database_ is checked for each file because a failed lookup discards it part-way
            // through the batch; files without a key are neither looked up nor read.
            if (files[i].key && database_) {
                facts[i] = lookupLocked(*files[i].key);
            }
            if (files[i].key && !facts[i]) {
                misses.push_back(i);
            }
        }
        if (open && database_) {
            database_->execute("COMMIT;");
        }
    }
    // Runs outside the lock, so other threads use the index while headers are read; each worker
    // writes only its own slot.
    ParallelWork::forEach(misses.size(), [&](std::size_t m) { facts[misses[m]] = read(misses[m]); });
    std::vector<std::pair<Key, Facts>> learned;
    for (auto i : misses) {
        // A file that changed while it was read is not kept under its earlier state.
        auto after = keyOf(files[i].path);
        const auto& before = *files[i].key;
        if (facts[i] && after && after->inode == before.inode && after->size == before.size &&
            after->modified == before.modified) {
            learned.emplace_back(before, *facts[i]);
        }
    }
    // The lock is taken again only to store; storeLocked opens the index anew if a lookup
    // discarded it.
    std::lock_guard lock(mutex_);
    storeLocked(learned);
    return facts;
}

std::optional<PictureFactsIndex::Facts> PictureFactsIndex::find(const std::string& path) {
    auto key = keyOf(path);
    std::lock_guard lock(mutex_);
    // A file that is not regular, or an index that cannot open, answers none.
    return key && openLocked() ? lookupLocked(*key) : std::nullopt;
}

} // namespace zeb
