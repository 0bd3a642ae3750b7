#pragma once

#include "storage/DatabaseStatement.h"

#include <map>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace zeb {

// An open SQLite connection. Used only on its database queue, one block at a time.
// Statements are prepared once per SQL text and reused, for the first 256 texts of a connection.
class DatabaseConnection {
public:
    enum class Mode {
        readOnly,  // the file must exist and never changes while open
        readWrite, // created when missing; write-ahead log
        // Another program's live database, read without taking any lock, so that its writers
        // never find the file locked. The caller proves each read consistent itself.
        readOnlyUnlocked,
        // Another program's live write-ahead-log database: its readers never block writers.
        readOnlyShared,
    };

    // None, with the reason in `errorMessage`, when the database cannot be opened.
    static std::optional<DatabaseConnection> open(const std::string& path, Mode mode,
                                                  std::string& errorMessage);
    DatabaseConnection(DatabaseConnection&& other) noexcept;
    DatabaseConnection& operator=(DatabaseConnection&&) = delete;
    ~DatabaseConnection();

    DatabaseStatement prepare(const std::string& sql);
    // Runs every statement of the script; on failure the reason is in `errorMessage`.
    bool execute(const std::string& script, std::string* errorMessage = nullptr);

private:
    struct CachedStatement {
        sqlite3_stmt* statement = nullptr;
        bool inUse = false;
    };

    explicit DatabaseConnection(sqlite3* database);

    sqlite3* database_;
    std::map<std::string, CachedStatement> statements_;
};

} // namespace zeb
