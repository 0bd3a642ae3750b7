/*
 * Wraps one prepared statement. Bind calls chain, and the first failure is kept in `error_`; once
 * it is set, the statement is no longer stepped. Column readers turn the -1 that columnIndex gives
 * for an unknown name into an empty string, zero or none. On destruction a cached statement is
 * reset, its bindings are cleared and its cache flag is lowered so the connection can hand it out
 * again; a transient statement is finalized.
 */
#include "storage/DatabaseStatement.h"

#include <sqlite3.h>

namespace zeb {

DatabaseStatement::DatabaseStatement(sqlite3* database, sqlite3_stmt* statement, bool* inUse,
                                     std::string prepareError)
    : database_(database), statement_(statement), inUse_(inUse) {
    // The prepare error is kept only when there is no statement; a prepared statement starts with
    // no error.
    if (!statement_) {
        error_ = std::move(prepareError);
    }
}

DatabaseStatement::~DatabaseStatement() {
    if (!statement_) {
        return;
    }
    // Without the reset and the cleared flag, the connection's cache would see the text as busy
    // and prepare a fresh copy each time.
    if (inUse_) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        *inUse_ = false;
    } else {
        sqlite3_finalize(statement_);
    }
}

void DatabaseStatement::recordFailure(int status) {
    // Only the first failure is kept, so later binds or steps cannot overwrite the cause that
    // error() reports.
    if (!error_) {
        error_ = std::string(sqlite3_errstr(status)) + ": " + sqlite3_errmsg(database_);
    }
}

DatabaseStatement& DatabaseStatement::bindText(int index, std::string_view text) {
    if (statement_) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end before the statement
        // runs.
        int status = sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
        if (status != SQLITE_OK) {
            recordFailure(status);
        }
    }
    return *this;
}

DatabaseStatement& DatabaseStatement::bindBlob(int index, std::string_view bytes) {
    if (statement_) {
        // A zero-length blob is still a blob, not null.
        int status = sqlite3_bind_blob64(statement_, index, bytes.empty() ? "" : bytes.data(),
                                         bytes.size(), SQLITE_TRANSIENT);
        if (status != SQLITE_OK) {
            recordFailure(status);
        }
    }
    return *this;
}

DatabaseStatement& DatabaseStatement::bindInteger(int index, std::int64_t value) {
    if (statement_) {
        int status = sqlite3_bind_int64(statement_, index, value);
        if (status != SQLITE_OK) {
            recordFailure(status);
        }
    }
    return *this;
}

DatabaseStatement& DatabaseStatement::bindReal(int index, std::optional<double> value) {
    if (statement_) {
        int status = value ? sqlite3_bind_double(statement_, index, *value) : sqlite3_bind_null(statement_, index);
        if (status != SQLITE_OK) {
            recordFailure(status);
        }
    }
    return *this;
}

bool DatabaseStatement::nextRow() {
    // After any bind failure the statement is never stepped, so nextRow returns false and run
    // returns false.
    if (!statement_ || error_) {
        return false;
    }
    int status = sqlite3_step(statement_);
    if (status == SQLITE_ROW) {
        return true;
    }
    // SQLITE_DONE is a normal end; any other status, such as busy or a constraint failure, is
    // recorded.
    if (status != SQLITE_DONE) {
        recordFailure(status);
    }
    return false;
}

bool DatabaseStatement::run() {
    // Rows are stepped through and discarded; a statement with no result finishes in one step.
    while (nextRow()) {
    }
    return !error_;
}

int DatabaseStatement::columnIndex(std::string_view name) const {
    // A statement that failed to prepare has no columns, so every name gives -1. The match is
    // exact and case-sensitive against each column's name or alias.
    int count = statement_ ? sqlite3_column_count(statement_) : 0;
    for (int column = 0; column < count; ++column) {
        if (name == sqlite3_column_name(statement_, column)) {
            return column;
        }
    }
    return -1;
}

std::string DatabaseStatement::text(int column) const {
    // An unknown column reads as empty text, just as a null value does.
    if (column < 0) {
        return {};
    }
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // The text is fetched before its byte count so that the count matches the converted text, and
    // embedded NUL bytes are kept.
    return text ? std::string(text, sqlite3_column_bytes(statement_, column)) : std::string();
}

std::int64_t DatabaseStatement::integer(int column) const {
    // An unknown column reads as 0, the same value SQLite gives for null.
    return column < 0 ? 0 : sqlite3_column_int64(statement_, column);
}

std::optional<double> DatabaseStatement::real(int column) const {
    // The type is checked first because sqlite3_column_double turns null into 0.0.
    if (column < 0 || sqlite3_column_type(statement_, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return sqlite3_column_double(statement_, column);
}

std::optional<std::string> DatabaseStatement::blob(int column) const {
    if (column < 0 || sqlite3_column_type(statement_, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    // A zero-length blob comes back as a null pointer and becomes an empty string rather than
    // none, matching how bindBlob stores it.
    return bytes ? std::string(bytes, sqlite3_column_bytes(statement_, column)) : std::string();
}

} // namespace zeb
