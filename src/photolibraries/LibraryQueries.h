#pragma once

#include "storage/DatabaseConnection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zeb::libraryqueries {

// Ids as a JSON array, bound to "IN (SELECT value FROM json_each(?))" so that any list runs
// through one cached statement.
inline std::string jsonIdList(const std::vector<std::int64_t>& ids) {
    std::string list = "[";
    for (auto id : ids) {
        list += (list.size() > 1 ? "," : "") + std::to_string(id);
    }
    return list + "]";
}

// False with the statement's failure in `error`, when it failed.
inline bool succeeded(const DatabaseStatement& statement, std::string& error) {
    if (statement.error()) {
        error = *statement.error();
        return false;
    }
    return true;
}

inline bool hasTable(DatabaseConnection& connection, const std::string& table) {
    auto statement = connection.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    statement.bindText(1, table);
    return statement.nextRow();
}

} // namespace zeb::libraryqueries
