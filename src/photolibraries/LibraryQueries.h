#pragma once

#include "storage/DatabaseConnection.h"

#include <cstdint>
#include <string>
#include <unordered_map>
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

// The rows found for `ids`, in the order of `ids`; ids without a row are left out.
template <typename Row>
void appendInOrder(const std::vector<std::int64_t>& ids, const std::unordered_map<std::int64_t, Row>& byId,
                   std::vector<Row>& found) {
    for (auto id : ids) {
        if (auto it = byId.find(id); it != byId.end()) {
            found.push_back(it->second);
        }
    }
}

inline bool hasTable(DatabaseConnection& connection, const std::string& table) {
    auto statement = connection.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    statement.bindText(1, table);
    return statement.nextRow();
}

} // namespace zeb::libraryqueries
