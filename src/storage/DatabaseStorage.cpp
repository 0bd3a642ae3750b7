/*
 * Keeps a storage layer in an SQLite database reached through a DatabaseQueue, with reads in
 * inDatabase blocks and writes in inTransaction blocks that set rollback when a statement fails.
 * Paths become keys through normalizedURL, and keyPath turns a missing key into the empty text.
 * Files are tbl_file rows of path, parent folder, compressed flag, size and bytes, with .json keys
 * deflated by storedRow and inflated again by inflatedData. Folders are tbl_dir rows of a path and
 * its parent.
 */
#include "storage/DatabaseStorage.h"

#include "core/FatalError.h"
#include "core/files/FileContents.h"
#include "core/Log.h"
#include "storage/DeflateCodec.h"

#include <glib.h>

namespace zeb {
namespace {

constexpr int kJsonCompressionLevel = 5;

// Both select whole rows by exact path; callers use only whether a row comes back and, for files,
// its data and compressed columns.
constexpr const char* kFileLookup = "SELECT * FROM tbl_file WHERE path = ? LIMIT 1";
constexpr const char* kFolderLookup = "SELECT * FROM tbl_dir WHERE path = ? LIMIT 1";
// Both lookups of `itemExists` in one statement, without reading the file's bytes.
constexpr const char* kItemLookup =
    "SELECT EXISTS (SELECT 1 FROM tbl_file WHERE path = ?1 AND data IS NOT NULL), "
    "EXISTS (SELECT 1 FROM tbl_dir WHERE path = ?1)";
// Joined with || rather than CONCAT, which older SQLite versions lack.
constexpr const char* kFolderListing = "SELECT * from tbl_dir WHERE path LIKE (? || '%')";
// Files match on their stored parent_dir, so only direct children come back, unlike the prefix
// match for folders above.
constexpr const char* kFileListing = "SELECT * from tbl_file WHERE parent_dir = ?";
// Binds a folder's key and its parent key; REPLACE turns a conflict on a uniqueness constraint
// into delete and insert, so writing a folder again does not fail.
constexpr const char* kFolderWrite = "REPLACE INTO tbl_dir VALUES (?, ?)";

// Only the last segment counts: with no slash rfind gives npos, and npos plus one wraps to 0. A
// leading dot is no extension and the match is case-sensitive, so "a/b.json" matches but "a/.json"
// and "a/b.JSON" do not.
bool hasJsonExtension(const std::string& keyPath) {
    auto name = keyPath.substr(keyPath.rfind('/') + 1);
    auto dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 && name.compare(dot + 1, std::string::npos, "json") == 0;
}

// The first failing statement stops the loop and asks for a rollback, so earlier deletions do not
// stay applied; its error is logged only after the transaction block returns.
FileStorageStatus runClearing(DatabaseQueue& queue, std::initializer_list<const char*> statements,
                              const char* failureMessage) {
    std::optional<std::string> failure;
    queue.inTransaction([&](DatabaseConnection& database, bool& rollback) {
        for (const char* sql : statements) {
            auto statement = database.prepare(sql);
            if (!statement.run()) {
                rollback = true;
                failure = statement.error();
                return;
            }
        }
    });
    if (failure) {
        ZLOG_WARNING("{}{}", failureMessage, *failure);
        return FileStorageError::defaultError;
    }
    return {};
}

} // namespace

// A failed open is fatal, so the other methods dereference queue_ without checking.
DatabaseStorage::DatabaseStorage(std::string dbURL, DatabaseConnection::Mode mode, bool isProtected)
    : isProtected_(isProtected), dbURL_(std::move(dbURL)) {
    std::string error;
    queue_ = DatabaseQueue::open(dbURL_, mode, error);
    if (!queue_) {
        fatalError("Cannot open the database " + dbURL_ + ": " + error);
    }
}

// Strips at most one leading and one trailing slash, then keeps only the path part GLib parses,
// percent-decoded; any query or fragment is dropped. Example: "/docs/a%20b.json/" becomes "docs/a
// b.json", while "/" or "//" leaves nothing and gives none.
std::optional<std::string> DatabaseStorage::normalizedURL(const std::string& path) {
    std::string trimmed = path;
    if (!trimmed.empty() && trimmed.front() == '/') {
        trimmed.erase(0, 1);
    }
    if (!trimmed.empty() && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    if (trimmed.empty()) {
        return std::nullopt;
    }
    gchar* decodedPath = nullptr;
    if (!g_uri_split(trimmed.c_str(), G_URI_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr,
                     &decodedPath, nullptr, nullptr, nullptr)) {
        return std::nullopt;
    }
    std::string key = decodedPath;
    g_free(decodedPath);
    return key;
}

std::string DatabaseStorage::keyPath(const std::optional<std::string>& url) {
    return url.value_or(std::string());
}

std::string DatabaseStorage::parentKeyPath(const std::optional<std::string>& url) {
    // A top-level item's folder is the empty text, the top folder's own key.
    if (!url) {
        return {};
    }
    // Everything before the last slash: "docs/img/a.png" gives "docs/img", and "a.png" gives the
    // empty text.
    auto slash = url->rfind('/');
    return slash == std::string::npos ? std::string() : url->substr(0, slash);
}

// Leaves the record's fields unset when no row matches or the query fails; a failure is only
// logged, so callers see a missing file.
StoredFileRecord DatabaseStorage::fileRecord(const std::optional<std::string>& url) {
    StoredFileRecord record;
    queue_->inDatabase([&](DatabaseConnection& database) {
        auto lookup = database.prepare(kFileLookup);
        lookup.bindText(1, keyPath(url));
        if (lookup.nextRow()) {
            record.data = lookup.blob(lookup.columnIndex("data"));
            record.compressed = lookup.integer(lookup.columnIndex("compressed")) != 0;
        } else if (lookup.error()) {
            ZLOG_WARNING("f: fileResult – Error: {}", *lookup.error());
        }
    });
    return record;
}

// True only when nextRow yields a tbl_dir row with exactly this key; an error is logged, not
// returned.
bool DatabaseStorage::folderLookup(const std::string& keyPath) {
    bool found = false;
    queue_->inDatabase([&](DatabaseConnection& database) {
        auto lookup = database.prepare(kFolderLookup);
        lookup.bindText(1, keyPath);
        found = lookup.nextRow();
        if (lookup.error()) {
            ZLOG_WARNING("f: directoryResult – Error: {}", *lookup.error());
        }
    });
    return found;
}

// Binds path exactly as passed and collects the path column of each row; rows read before a
// failure are kept and the failure is only logged.
std::vector<std::string> DatabaseStorage::listPaths(const std::string& sql, const std::string& path,
                                                    const char* failureContext) {
    std::vector<std::string> paths;
    queue_->inDatabase([&](DatabaseConnection& database) {
        auto listing = database.prepare(sql);
        listing.bindText(1, path);
        int column = listing.columnIndex("path");
        while (listing.nextRow()) {
            paths.push_back(listing.text(column));
        }
        if (listing.error()) {
            ZLOG_WARNING("f:{} – Error: {}", failureContext, *listing.error());
        }
    });
    return paths;
}

// kItemLookup has no outer FROM, so it yields exactly one row of two flags, with ?1 feeding the
// key to both subqueries.
DatabaseStorage::ItemKinds DatabaseStorage::itemKinds(const std::string& keyPath) {
    ItemKinds kinds;
    queue_->inDatabase([&](DatabaseConnection& database) {
        auto lookup = database.prepare(kItemLookup);
        lookup.bindText(1, keyPath);
        if (lookup.nextRow()) {
            kinds.isFile = lookup.integer(0) != 0;
            kinds.isDirectory = lookup.integer(1) != 0;
        } else if (lookup.error()) {
            ZLOG_WARNING("f: fileResult – Error: {}", *lookup.error());
        }
    });
    return kinds;
}

bool DatabaseStorage::itemExists(const std::string& path) {
    auto kinds = itemKinds(keyPath(normalizedURL(path)));
    return kinds.isFile || kinds.isDirectory;
}

std::optional<FileStorageProtocol::StoredItem> DatabaseStorage::item(const std::string& path) {
    // An empty key (the top folder) has no locator.
    auto key = normalizedURL(path);
    if (!key) {
        return std::nullopt;
    }
    // A key stored in both tables reports as a folder; the locator returned is the key itself.
    auto kinds = itemKinds(*key);
    if (!kinds.isFile && !kinds.isDirectory) {
        return std::nullopt;
    }
    return StoredItem{std::move(*key), kinds.isDirectory};
}

std::vector<std::string> DatabaseStorage::directoryNames(const std::string& path) {
    // The folder must exist under its normalized key, while the listing prefix is the path as
    // passed; with "docs", folders "docs" and "docs/img" both come back.
    if (!folderLookup(keyPath(normalizedURL(path)))) {
        return {};
    }
    return listPaths(kFolderListing, path, "directoryNames");
}

std::vector<std::string> DatabaseStorage::fileNames(const std::string& path) {
    // With "docs", "docs/a.json" is listed but "docs/img/b.png" is not, since its parent_dir is
    // "docs/img".
    if (!folderLookup(keyPath(normalizedURL(path)))) {
        return {};
    }
    return listPaths(kFileListing, path, "fileNames");
}

bool DatabaseStorage::fileExists(const std::string& path) {
    return fileRecord(normalizedURL(path)).data.has_value();
}

bool DatabaseStorage::directoryExists(const std::string& path) {
    return folderLookup(keyPath(normalizedURL(path)));
}

// The parent folder is derived from the key, and the compressed flag is set only when deflate
// produced output. Example: "cfg/app.json" is stored deflated at level 5 with parent_dir "cfg";
// "cfg/logo.png" is stored as given.
DatabaseStorage::StoredRow DatabaseStorage::storedRow(const std::string& key, const std::string& data) {
    StoredRow row{key, parentKeyPath(key), false, {}};
    if (hasJsonExtension(key)) {
        if (auto compressed = DeflateCodec::compress(data, kJsonCompressionLevel)) {
            row.compressed = true;
            row.bytes = std::move(*compressed);
            return row;
        }
    }
    row.bytes = data;
    return row;
}

bool DatabaseStorage::writeRow(DatabaseStatement& statement, const StoredRow& row) {
    // Parameters follow fileWriteSQL's column order; size is the stored byte count, so a deflated
    // row records its compressed length.
    statement.bindText(1, row.path)
        .bindText(2, row.parentDir)
        .bindInteger(3, row.compressed ? 1 : 0)
        .bindInteger(4, static_cast<std::int64_t>(row.bytes.size()))
        .bindBlob(5, row.bytes);
    return statement.run();
}

FileStorageStatus DatabaseStorage::createFile(const std::string& data, const std::string& path,
                                              bool /*isProtected*/) {
    // Empty data returns success without touching the database, so an empty file gets no row.
    if (data.empty()) {
        return {};
    }
    auto row = storedRow(keyPath(normalizedURL(path)), data);
    std::optional<std::string> failure;
    queue_->inTransaction([&](DatabaseConnection& database, bool& rollback) {
        auto write = database.prepare(fileWriteSQL);
        if (!writeRow(write, row)) {
            rollback = true;
            failure = write.error();
        }
    });
    if (failure) {
        ZLOG_ERROR("Database Error: {}", *failure);
        return FileStorageError::defaultError;
    }
    return {};
}

FileStorageStatus DatabaseStorage::createFileFrom(const std::string& sourcePath,
                                                  const std::string& path, bool isProtected) {
    // An unreadable source is fileIO, apart from the defaultError of a failed write; an empty
    // source goes through createFile and stores nothing.
    auto bytes = FileContents::read(sourcePath);
    if (!bytes) {
        ZLOG_ERROR("Could not read file {}", sourcePath);
        return FileStorageError::fileIO;
    }
    return createFile(*bytes, path, isProtected);
}

FileStorageStatus DatabaseStorage::createDirectory(const std::string& path, bool /*isProtected*/) {
    // An unparsable path is not rejected: keyPath makes it the empty key with an empty parent.
    // Only this folder's row is written, none for its ancestors.
    auto key = normalizedURL(path);
    std::optional<std::string> failure;
    queue_->inTransaction([&](DatabaseConnection& database, bool& rollback) {
        auto write = database.prepare(kFolderWrite);
        write.bindText(1, keyPath(key)).bindText(2, parentKeyPath(key));
        if (!write.run()) {
            rollback = true;
            failure = write.error();
        }
    });
    if (failure) {
        ZLOG_WARNING("f:createDirectory – Error: {}", *failure);
        return FileStorageError::defaultError;
    }
    return {};
}

FileStorageStatus DatabaseStorage::removeItem(const std::string& path) {
    // Reports fileNotFound when no file bytes are stored, so a folder path with no file row gets
    // it too; otherwise success.
    if (!fileRecord(normalizedURL(path)).data) {
        return FileStorageError::fileNotFound;
    }
    return {};
}

FileStorageResult<std::string> DatabaseStorage::data(const std::optional<std::string>& url) {
    auto record = fileRecord(url);
    if (!record.data) {
        return FileStorageError::fileNotFound;
    }
    // The stored bytes are copied before inflatedData takes the record, so this copy comes back
    // when they do not inflate.
    auto stored = *record.data;
    return inflatedData(std::move(record)).value_or(std::move(stored));
}

std::optional<std::string> DatabaseStorage::inflatedData(StoredFileRecord record) {
    // An unset flag counts as uncompressed; when the flag is set, data is dereferenced, so callers
    // check it first.
    if (!record.compressed.value_or(false)) {
        return std::move(record.data);
    }
    auto inflated = DeflateCodec::decompress(*record.data);
    if (inflated && !inflated->empty()) {
        return inflated;
    }
    return std::nullopt;
}

// A damaged row is a server fault: its stored bytes are never served as the file.
void DatabaseStorage::respondWithContent(const std::string& url,
                                         std::shared_ptr<ResponseHandler> responseHandler,
                                         const HttpHeaders& /*headers*/) {
    // The text becomes the key directly, without normalizedURL, so it must already be a stored key
    // such as item returns.
    auto record = fileRecord(url);
    if (!record.data) {
        responseHandler->respond(HttpResponse::text("File not found", 404));
        return;
    }
    auto bytes = inflatedData(std::move(record));
    if (!bytes) {
        ZLOG_ERROR("The stored file {} in {} is damaged: its compressed bytes do not inflate", url, dbURL_);
        auto response = HttpResponse::text("Internal Server Error", 500);
        response.setHeader("X-File-Storage-Error", encodeError(FileStorageError::fileIO));
        responseHandler->respond(std::move(response));
        return;
    }
    responseHandler->respond(HttpResponse::data(std::move(*bytes), HttpResponse::contentTypeForPath(url)));
}

FileStorageStatus DatabaseStorage::clearFiles() {
    // Files first, then folders, in one transaction, so a failure in either asks for both to be
    // rolled back.
    return runClearing(*queue_, {"DELETE FROM tbl_file", "DELETE FROM tbl_dir"},
                       "f:clearFileTable – Entries were unable to be completely removed. ");
}

FileStorageStatus DatabaseStorage::clearFolders() {
    // Only tbl_dir is emptied; file rows stay, with parent_dir values that no longer have folder
    // rows.
    return runClearing(*queue_, {"DELETE FROM tbl_dir"},
                       "f:clearDirectoryTable – Entries were unable to be completely removed. ");
}

} // namespace zeb
