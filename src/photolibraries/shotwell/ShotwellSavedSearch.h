#pragma once

#include "photolibraries/shotwell/ShotwellSchema.h"
#include "storage/DatabaseConnection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// A condition over the photo row `p`; every "?" in `sql` takes the next of `texts`.
struct SqlCondition {
    std::string sql;
    std::vector<std::string> texts;
};

// Turns a saved search of Shotwell into a condition over its photos. Criteria of kinds that
// cannot be judged from the photo row (tags, "any text", media type, modified state) make the
// whole search unevaluable.
class ShotwellSavedSearch {
public:
    // None, with the reason in `why`, when the search cannot be evaluated or does not exist.
    static std::optional<SqlCondition> condition(DatabaseConnection& connection, const ShotwellSchema& schema,
                                                 std::int64_t searchId, std::string& why);

private:
    static bool addTextCriteria(DatabaseConnection& connection, const ShotwellSchema& schema, std::int64_t searchId,
                                std::vector<SqlCondition>& parts, std::string& why);
    static bool addRatingCriteria(DatabaseConnection& connection, const ShotwellSchema& schema,
                                  std::int64_t searchId, std::vector<SqlCondition>& parts, std::string& why);
    static bool addFlagCriteria(DatabaseConnection& connection, const ShotwellSchema& schema, std::int64_t searchId,
                                std::vector<SqlCondition>& parts, std::string& why);
    static bool addDateCriteria(DatabaseConnection& connection, std::int64_t searchId,
                                std::vector<SqlCondition>& parts, std::string& why);
    static bool refuseCriteria(DatabaseConnection& connection, std::int64_t searchId, std::string& why);
};

} // namespace zeb
