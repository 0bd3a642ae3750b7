#include "storage/DatabaseConnection.h"

#include <glib.h>
#include <sqlite3.h>

namespace zeb {
namespace {

// Memory-mapped reads spare a copy per blob.
constexpr const char* kReadSettings = "PRAGMA mmap_size = 268435456;";
// A cache of downloaded files: a crash may lose the last commits but never corrupts the file.
constexpr const char* kWriteSettings =
    "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA busy_timeout = 5000;";

std::string fileURI(const std::string& path, const char* query) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri ? std::string(uri) + query : std::string();
    g_free(uri);
    return result;
}

const char* queryOf(DatabaseConnection::Mode mode) {
    switch (mode) {
    case DatabaseConnection::Mode::readOnlyUnlocked:
        return "?mode=ro&nolock=1";
    case DatabaseConnection::Mode::readOnlyShared:
        return "?mode=ro";
    default:
        return "?immutable=1";
    }
}

// Another program's file may shrink under an unlocked reader, and a mapped page beyond the end
// of a file is a fatal signal rather than an error: such files are read, not mapped.
std::string settingsOf(DatabaseConnection::Mode mode) {
    switch (mode) {
    case DatabaseConnection::Mode::readWrite:
        return std::string(kWriteSettings) + kReadSettings;
    case DatabaseConnection::Mode::readOnly:
        return kReadSettings;
    default:
        return "PRAGMA query_only = 1;";
    }
}

} // namespace

std::optional<DatabaseConnection> DatabaseConnection::open(const std::string& path, Mode mode,
                                                           std::string& errorMessage) {
    sqlite3* database = nullptr;
    int status = mode != Mode::readWrite
                     ? sqlite3_open_v2(fileURI(path, queryOf(mode)).c_str(), &database,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                       nullptr)
                     : sqlite3_open_v2(path.c_str(), &database,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
    if (status != SQLITE_OK) {
        errorMessage = database ? sqlite3_errmsg(database) : sqlite3_errstr(status);
        sqlite3_close_v2(database);
        return std::nullopt;
    }
    DatabaseConnection connection(database);
    // Reading the schema fails early on a file that is no database.
    if (!connection.execute(settingsOf(mode), &errorMessage) ||
        !connection.execute("SELECT count(*) FROM sqlite_master;", &errorMessage)) {
        return std::nullopt;
    }
    return connection;
}

DatabaseConnection::DatabaseConnection(sqlite3* database) : database_(database) {}

DatabaseConnection::DatabaseConnection(DatabaseConnection&& other) noexcept
    : database_(other.database_), statements_(std::move(other.statements_)) {
    other.database_ = nullptr;
    other.statements_.clear();
}

DatabaseConnection::~DatabaseConnection() {
    for (auto& [sql, cached] : statements_) {
        sqlite3_finalize(cached.statement);
    }
    sqlite3_close_v2(database_);
}

// Statements are kept for reuse up to this many texts; any further text is prepared each time.
// SQL that carries values in its text (a photo manager's saved searches) would otherwise grow
// the cache for as long as the connection lives.
constexpr std::size_t kMaxCachedStatements = 256;

DatabaseStatement DatabaseConnection::prepare(const std::string& sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end() && !found->second.inUse) {
        found->second.inUse = true;
        return DatabaseStatement(database_, found->second.statement, &found->second.inUse, {});
    }
    sqlite3_stmt* statement = nullptr;
    bool cacheIt = found == statements_.end() && statements_.size() < kMaxCachedStatements;
    int status = sqlite3_prepare_v3(database_, sql.c_str(), -1,
                                    cacheIt ? SQLITE_PREPARE_PERSISTENT : 0, &statement, nullptr);
    std::string error = status == SQLITE_OK ? std::string()
                                            : std::string(sqlite3_errstr(status)) + ": " +
                                                  sqlite3_errmsg(database_);
    if (status != SQLITE_OK || !cacheIt) {
        // A failed, nested or uncached use gets a statement of its own.
        return DatabaseStatement(database_, statement, nullptr, error);
    }
    auto& cached = statements_.emplace(sql, CachedStatement{statement, true}).first->second;
    return DatabaseStatement(database_, statement, &cached.inUse, {});
}

bool DatabaseConnection::execute(const std::string& script, std::string* errorMessage) {
    char* message = nullptr;
    int status = sqlite3_exec(database_, script.c_str(), nullptr, nullptr, &message);
    if (status != SQLITE_OK && errorMessage) {
        *errorMessage = std::string(sqlite3_errstr(status)) + ": " + (message ? message : "");
    }
    sqlite3_free(message);
    return status == SQLITE_OK;
}

} // namespace zeb
