#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace zeb {

// A prepared SQL statement with positional parameters (numbered from 1). A statement that failed
// to prepare or to run reports the failure through `error()`. On destruction the statement is
// reset for reuse (cached) or finalized (transient).
class DatabaseStatement {
public:
    DatabaseStatement(sqlite3* database, sqlite3_stmt* statement, bool* inUse, std::string prepareError);
    ~DatabaseStatement();
    DatabaseStatement(const DatabaseStatement&) = delete;
    DatabaseStatement& operator=(const DatabaseStatement&) = delete;

    DatabaseStatement& bindText(int index, std::string_view text);
    DatabaseStatement& bindBlob(int index, std::string_view bytes);
    DatabaseStatement& bindInteger(int index, std::int64_t value);
    // A number kept exactly as it is (an IEEE double); none binds null.
    DatabaseStatement& bindReal(int index, std::optional<double> value);

    // Steps to the next row: true while a row is available; false at the end or on failure.
    bool nextRow();
    // Runs the statement to its end; false on failure.
    bool run();
    const std::optional<std::string>& error() const { return error_; }

    // The index of the result column with that name, or -1.
    int columnIndex(std::string_view name) const;
    std::string text(int column) const;
    std::int64_t integer(int column) const;
    // The column's number; none when the value is null.
    std::optional<double> real(int column) const;
    // The column's bytes; none when the value is null.
    std::optional<std::string> blob(int column) const;

private:
    void recordFailure(int status);

    sqlite3* database_;
    sqlite3_stmt* statement_;
    bool* inUse_; // the cache's flag; null for a transient statement
    std::optional<std::string> error_;
};

} // namespace zeb
