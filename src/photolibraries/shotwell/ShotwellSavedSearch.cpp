/*
 * Translates one Shotwell saved search into a single SQL condition over the photo row `p`, or
 * refuses it with a reason. `condition` reads the search's operator. It then runs the refusal
 * check, followed by the text, rating, flag and date readers in that order. Each reader appends
 * its conditions to a shared list and returns false, with `why` set, on the first criterion it
 * cannot judge. Text is bound as LIKE patterns through `texts`, while numbers are written into the
 * SQL itself. A criterion table that is absent contributes nothing.
 */
#include "photolibraries/shotwell/ShotwellSavedSearch.h"

#include "photolibraries/LibraryQueries.h"

#include <limits>

namespace zeb {
namespace {

// Puts a backslash before each LIKE wildcard and before the backslash itself, so the text matches
// literally: "50%_off" becomes "50\%\_off", which the ESCAPE '\' clauses in textMatch read back as
// plain characters.
std::string likeEscaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// The text a photo shows for one kind of text criterion; none for kinds judged elsewhere.
std::optional<std::string> textColumn(const ShotwellSchema& schema, const std::string& kind) {
    // Title and comment are used only where this schema has the column, so an older database
    // refuses those criteria instead of naming a missing column. NULL becomes '' so that
    // IS_NOT_SET can test for the empty text.
    if (kind == "TITLE" && schema.hasColumn("title")) {
        return "coalesce(p.title, '')";
    }
    if (kind == "FILE_NAME") {
        return "p.filename";
    }
    if (kind == "COMMENT" && schema.hasColumn("comment")) {
        return "coalesce(p.comment, '')";
    }
    // The event name is looked up per photo through a subquery; a photo with no matching event
    // counts as an empty name.
    if (kind == "EVENT_NAME") {
        return "coalesce((SELECT name FROM EventTable WHERE id = p.event_id), '')";
    }
    return std::nullopt;
}

// The pattern goes into `texts` for the single "?" and never into the SQL. Under SQLite's default
// LIKE, IS_EXACTLY also ignores ASCII case. An unknown context gives none, which the caller turns
// into a refusal.
std::optional<SqlCondition> textMatch(const std::string& column, const std::string& context, const std::string& text) {
    auto pattern = likeEscaped(text);
    if (context == "CONTAINS") {
        return SqlCondition{column + " LIKE ? ESCAPE '\\'", {"%" + pattern + "%"}};
    }
    if (context == "DOES_NOT_CONTAIN") {
        return SqlCondition{column + " NOT LIKE ? ESCAPE '\\'", {"%" + pattern + "%"}};
    }
    if (context == "IS_EXACTLY") {
        return SqlCondition{column + " LIKE ? ESCAPE '\\'", {pattern}};
    }
    if (context == "STARTS_WITH") {
        return SqlCondition{column + " LIKE ? ESCAPE '\\'", {pattern + "%"}};
    }
    if (context == "ENDS_WITH") {
        return SqlCondition{column + " LIKE ? ESCAPE '\\'", {"%" + pattern}};
    }
    // This needs no parameter, because the title, comment and event columns from textColumn map
    // NULL to ''.
    if (context == "IS_NOT_SET") {
        return SqlCondition{column + " = ''", {}};
    }
    return std::nullopt;
}

} // namespace

std::optional<SqlCondition> ShotwellSavedSearch::condition(DatabaseConnection& connection,
                                                           const ShotwellSchema& schema, std::int64_t searchId,
                                                           std::string& why) {
    auto search = connection.prepare("SELECT operator FROM SavedSearchDBTable WHERE id = ?");
    search.bindInteger(1, searchId);
    if (!search.nextRow()) {
        why = "no saved search " + std::to_string(searchId);
        return std::nullopt;
    }
    // An operator other than these three, including an empty one, refuses the search before any
    // criterion is read.
    auto op = search.text(0);
    if (op != "ANY" && op != "ALL" && op != "NONE") {
        why = "unknown operator " + op;
        return std::nullopt;
    }
    std::vector<SqlCondition> parts;
    // refuseCriteria runs first, so a search with media-type or modified criteria fails without
    // reading the rest. The readers append in a fixed order, which is also the order of their "?"
    // parameters. Parts gathered before a failure are dropped.
    if (!refuseCriteria(connection, searchId, why) ||
        !addTextCriteria(connection, schema, searchId, parts, why) ||
        !addRatingCriteria(connection, schema, searchId, parts, why) ||
        !addFlagCriteria(connection, schema, searchId, parts, why) ||
        !addDateCriteria(connection, searchId, parts, why)) {
        return std::nullopt;
    }
    // A search with no rows in any criterion table is refused rather than becoming an empty
    // condition.
    if (parts.empty()) {
        why = "no criteria";
        return std::nullopt;
    }
    // Each part is put in parentheses and joined by AND for ALL, or by OR for ANY and NONE; its
    // texts follow in the same order as its "?" marks. With parts A and B, ALL gives "((A) AND
    // (B))" and NONE gives "NOT ((A) OR (B))", which holds only when no part does.
    SqlCondition joined;
    for (auto& part : parts) {
        joined.sql += (joined.sql.empty() ? "(" : (op == "ALL" ? " AND (" : " OR (")) + part.sql + ")";
        joined.texts.insert(joined.texts.end(), part.texts.begin(), part.texts.end());
    }
    joined.sql = op == "NONE" ? "NOT (" + joined.sql + ")" : "(" + joined.sql + ")";
    return joined;
}

// Fails, naming the table, as soon as the media-type or modified table holds any row for this
// search; a database without the table has no such criteria.
bool ShotwellSavedSearch::refuseCriteria(DatabaseConnection& connection, std::int64_t searchId, std::string& why) {
    for (const char* table : {"SavedSearchDBTable_MediaType", "SavedSearchDBTable_Modified"}) {
        if (!libraryqueries::hasTable(connection, table)) {
            continue;
        }
        auto statement = connection.prepare(std::string("SELECT 1 FROM ") + table + " WHERE search_id = ?");
        statement.bindInteger(1, searchId);
        if (statement.nextRow()) {
            why = std::string("criteria of ") + table + " are not evaluated";
            return false;
        }
    }
    return true;
}

bool ShotwellSavedSearch::addTextCriteria(DatabaseConnection& connection, const ShotwellSchema& schema,
                                          std::int64_t searchId, std::vector<SqlCondition>& parts,
                                          std::string& why) {
    if (!libraryqueries::hasTable(connection, "SavedSearchDBTable_Text")) {
        return true;
    }
    // ORDER BY id keeps the criteria, and so the bound texts, in their stored order.
    auto statement = connection.prepare(
        "SELECT search_type, context, text FROM SavedSearchDBTable_Text WHERE search_id = ? ORDER BY id");
    statement.bindInteger(1, searchId);
    while (statement.nextRow()) {
        auto kind = statement.text(0);
        auto column = textColumn(schema, kind);
        // A kind with no column and a context that textMatch does not know both end here as a
        // refusal.
        auto match = column ? textMatch(*column, statement.text(1), statement.text(2)) : std::nullopt;
        if (!match) {
            why = "text criterion " + kind + "/" + statement.text(1) + " is not evaluated";
            return false;
        }
        parts.push_back(std::move(*match));
    }
    return true;
}

bool ShotwellSavedSearch::addRatingCriteria(DatabaseConnection& connection, const ShotwellSchema& schema,
                                            std::int64_t searchId, std::vector<SqlCondition>& parts,
                                            std::string& why) {
    if (!libraryqueries::hasTable(connection, "SavedSearchDBTable_Rating")) {
        return true;
    }
    // Where PhotoTable has no rating column every photo rates 0, so AND_HIGHER with rating 0 holds
    // for all photos and ONLY with rating 3 for none.
    auto statement = connection.prepare("SELECT rating, context FROM SavedSearchDBTable_Rating WHERE search_id = ?");
    statement.bindInteger(1, searchId);
    while (statement.nextRow()) {
        auto rating = std::to_string(statement.integer(0));
        auto context = statement.text(1);
        auto column = schema.column("rating", "0");
        if (context == "AND_HIGHER") {
            parts.push_back({column + " >= " + rating, {}});
        } else if (context == "ONLY") {
            parts.push_back({column + " = " + rating, {}});
        } else if (context == "AND_LOWER") {
            parts.push_back({column + " <= " + rating, {}});
        } else {
            why = "rating criterion " + context + " is not evaluated";
            return false;
        }
    }
    return true;
}

bool ShotwellSavedSearch::addFlagCriteria(DatabaseConnection& connection, const ShotwellSchema& schema,
                                          std::int64_t searchId, std::vector<SqlCondition>& parts,
                                          std::string& why) {
    if (!libraryqueries::hasTable(connection, "SavedSearchDBTable_Flagged")) {
        return true;
    }
    auto statement = connection.prepare("SELECT flag_state FROM SavedSearchDBTable_Flagged WHERE search_id = ?");
    statement.bindInteger(1, searchId);
    // One flag test serves both states: FLAGGED keeps rows with bit flaggedFlag set and UNFLAGGED
    // negates it. Without a flags column every photo is unflagged.
    auto flagged = "(" + schema.column("flags", "0") + " & " + std::to_string(ShotwellSchema::flaggedFlag) + ") != 0";
    while (statement.nextRow()) {
        auto state = statement.text(0);
        if (state == "FLAGGED") {
            parts.push_back({flagged, {}});
        } else if (state == "UNFLAGGED") {
            parts.push_back({"NOT " + flagged, {}});
        } else {
            why = "flag criterion " + state + " is not evaluated";
            return false;
        }
    }
    return true;
}

bool ShotwellSavedSearch::addDateCriteria(DatabaseConnection& connection, std::int64_t searchId,
                                          std::vector<SqlCondition>& parts, std::string& why) {
    if (!libraryqueries::hasTable(connection, "SavedSearchDBTable_Date")) {
        return true;
    }
    auto statement =
        connection.prepare("SELECT context, date_one, date_two FROM SavedSearchDBTable_Date WHERE search_id = ?");
    statement.bindInteger(1, searchId);
    constexpr std::int64_t day = 24 * 60 * 60;
    // The end of the day that starts at `start`; a stored time near the end of the range
    // reaches no further than the range does.
    auto dayAfter = [](std::int64_t start) {
        // A start within a day of the largest int64 yields the largest int64 instead of
        // overflowing.
        return start > std::numeric_limits<std::int64_t>::max() - day ? std::numeric_limits<std::int64_t>::max()
                                                                       : start + day;
    };
    while (statement.nextRow()) {
        auto context = statement.text(0);
        auto one = statement.integer(1);
        auto two = statement.integer(2);
        // A NULL exposure time counts as 0, the unknown time, so IS_NOT_SET finds it and BEFORE,
        // which requires a time above 0, leaves it out.
        const std::string time = "coalesce(p.exposure_time, 0)";
        // Bounds cover whole days from the stored start: EXACT with date_one 1000 keeps times in
        // [1000, 87400). BETWEEN ends with the day starting at date_two, and BEFORE includes the
        // day starting at date_one.
        if (context == "EXACT") {
            parts.push_back({time + " >= " + std::to_string(one) + " AND " + time + " < " + std::to_string(dayAfter(one)), {}});
        } else if (context == "AFTER") {
            parts.push_back({time + " >= " + std::to_string(one), {}});
        } else if (context == "BEFORE") {
            parts.push_back({time + " > 0 AND " + time + " < " + std::to_string(dayAfter(one)), {}});
        } else if (context == "BETWEEN") {
            parts.push_back({time + " >= " + std::to_string(one) + " AND " + time + " < " + std::to_string(dayAfter(two)), {}});
        } else if (context == "IS_NOT_SET") {
            parts.push_back({time + " = 0", {}});
        } else {
            why = "date criterion " + context + " is not evaluated";
            return false;
        }
    }
    return true;
}

} // namespace zeb
