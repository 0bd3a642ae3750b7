/*
 * Runs every Shotwell query as a read through LiveDatabaseReader, and each body gets a freshly
 * read schema, so columns that differ between schema versions are settled in the SQL text. Root
 * folders come in a fixed order: smart albums that match at least one photo, saved searches whose
 * condition can be built, events by start date, then a "Tags" folder when the tag tree is not
 * empty. An album's photo ids come from either an SQL condition or an id set chosen by
 * selectionOf. They are read in pages by id and sorted by exposure time, then id. Root folders and
 * photo ids are cached under the database's stable version.
 */
#include "photolibraries/ShotwellLibrary.h"

#include "core/Log.h"
#include "photolibraries/LibraryQueries.h"
#include "photolibraries/ShotwellSavedSearch.h"
#include "photolibraries/ShotwellSchema.h"
#include "photolibraries/ShotwellTagTree.h"

#include <glib.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <unordered_map>

namespace zeb {
namespace {

using Kind = ShotwellAlbum::Kind;

struct SmartAlbum {
    Kind kind;
    const char* name;
};

// The order of this table is the order in which the smart albums appear among the root folders.
constexpr SmartAlbum smartAlbums[] = {
    {Kind::all, "All Photos"},
    {Kind::favourites, "Favourites"},
    {Kind::hidden, "Hidden"},
    {Kind::recent, "Last Imported"},
};

// The condition of a smart album; none when this version of the schema cannot tell. Values
// that vary are bound, so that the connection's statement cache stays small.
std::optional<SqlCondition> smartCondition(const ShotwellSchema& schema, Kind kind) {
    auto rating = schema.column("rating", "0");
    auto flags = schema.column("flags", "0");
    switch (kind) {
    case Kind::all:
        // "1" matches every photo, because the callers always AND the condition with
        // schema.inLibrary().
        return SqlCondition{"1", {}};
    case Kind::favourites:
        return SqlCondition{
            "(" + rating + " = 5 OR (" + flags + " & " + std::to_string(ShotwellSchema::flaggedFlag) + ") != 0)", {}};
    case Kind::hidden:
        return SqlCondition{rating + " = " + std::to_string(ShotwellSchema::rejectedRating), {}};
    case Kind::recent:
        if (!schema.hasColumn("time_created")) {
            return std::nullopt;
        }
        // The cutoff is now minus recentSeconds (2,592,000 s, 30 days); for example, at a clock of
        // 1,700,000,000 the bound text is "1697408000".
        return SqlCondition{"p.time_created >= ?",
                            {std::to_string(std::time(nullptr) - ShotwellLibrary::recentSeconds)}};
    // Events, tags and searches are not smart albums; selectionOf handles those kinds itself
    // before reaching its default.
    default:
        return std::nullopt;
    }
}

// Formats the instant in the local time zone with the locale's date representation (%x); gives an
// empty string when GLib cannot build the time. Both GLib objects are released before returning.
std::string localDate(std::int64_t seconds) {
    GDateTime* time = g_date_time_new_from_unix_local(seconds);
    if (!time) {
        return {};
    }
    gchar* text = g_date_time_format(time, "%x");
    std::string result = text ? text : "";
    g_free(text);
    g_date_time_unref(time);
    return result;
}

// Binds the texts to the condition's placeholders in order, starting at 1. Sets found when at
// least one library photo matches; LIMIT 1 stops at the first match. The result reports whether
// the statement ran without error.
bool anyPhoto(DatabaseConnection& connection, const ShotwellSchema& schema, const std::string& condition,
              const std::vector<std::string>& texts, bool& found, std::string& error) {
    auto statement =
        connection.prepare("SELECT 1 FROM PhotoTable p WHERE " + schema.inLibrary() + " AND " + condition + " LIMIT 1");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        statement.bindText(static_cast<int>(i + 1), texts[i]);
    }
    found = statement.nextRow();
    return libraryqueries::succeeded(statement, error);
}

bool addSmartAlbums(DatabaseConnection& connection, const ShotwellSchema& schema,
                    std::vector<ShotwellLibrary::Folder>& folders, std::string& error) {
    for (const auto& smart : smartAlbums) {
        auto condition = smartCondition(schema, smart.kind);
        bool found = false;
        // A smart album whose condition this schema cannot express is skipped, with found still
        // false. A query error aborts the whole root listing.
        if (condition && !anyPhoto(connection, schema, condition->sql, condition->texts, found, error)) {
            return false;
        }
        if (found) {
            // Smart albums always carry id 0.
            folders.push_back({{smart.kind, 0}, smart.name});
        }
    }
    return true;
}

bool addSavedSearches(DatabaseConnection& connection, const ShotwellSchema& schema,
                      std::vector<ShotwellLibrary::Folder>& folders, std::string& error) {
    if (!schema.hasSavedSearches()) {
        return true;
    }
    // Saved searches are listed by name. One whose condition cannot be built is logged and left
    // out rather than failing the listing.
    auto statement = connection.prepare("SELECT id, name FROM SavedSearchDBTable ORDER BY name");
    while (statement.nextRow()) {
        auto id = statement.integer(0);
        std::string why;
        if (!ShotwellSavedSearch::condition(connection, schema, id, why)) {
            ZLOG_INFO("Shotwell saved search {} left out: {}", id, why);
            continue;
        }
        folders.push_back({{Kind::search, id}, statement.text(1)});
    }
    return libraryqueries::succeeded(statement, error);
}

// Events with photos in the library, by start date; a nameless event shows its start date.
bool addEvents(DatabaseConnection& connection, const ShotwellSchema& schema,
               std::vector<ShotwellLibrary::Folder>& folders, std::string& error) {
    // The join leaves out events with no library photo. nullif makes zero exposure times count as
    // unknown, so min ignores them. The e.id tiebreak keeps the order stable between events that
    // share a start.
    auto statement = connection.prepare(
        "SELECT e.id, e.name, min(nullif(p.exposure_time, 0)) AS start FROM EventTable e JOIN PhotoTable p ON "
        "p.event_id = e.id WHERE " + schema.inLibrary() + " GROUP BY e.id ORDER BY start, e.id");
    while (statement.nextRow()) {
        auto name = statement.text(1);
        if (name.empty()) {
            // A nameless event is called by the local date of its earliest non-zero exposure time.
            name = localDate(statement.integer(2));
        }
        folders.push_back({{Kind::event, statement.integer(0)}, name});
    }
    return libraryqueries::succeeded(statement, error);
}

std::vector<ShotwellLibrary::Folder> foldersOfTags(const std::vector<const ShotwellTagTree::Tag*>& tags) {
    std::vector<ShotwellLibrary::Folder> folders;
    for (const auto* tag : tags) {
        folders.push_back({{Kind::tag, tag->id}, tag->name});
    }
    return folders;
}

// The condition (and its texts) of the photos of an album; `only` restricts to a set of ids.
bool selectionOf(DatabaseConnection& connection, const ShotwellSchema& schema, const ShotwellAlbum& album,
                 SqlCondition& condition, std::optional<std::set<std::int64_t>>& only, std::string& error) {
    // Exactly one of two outputs describes the album: an SQL condition for events, searches and
    // smart albums, or an `only` id set for the tag kinds. An empty set, as for the folder of tags
    // itself or an unknown tag, means no photos at all.
    switch (album.kind) {
    case Kind::event:
        condition = {"p.event_id = ?", {std::to_string(album.id)}};
        return true;
    case Kind::tags:
        only.emplace();
        return true;
    case Kind::tag: {
        bool failed = false;
        auto tree = ShotwellTagTree::read(connection, error, failed);
        const auto* tag = tree.tag(album.id);
        only = tag ? tree.photosUnder(*tag) : std::set<std::int64_t>();
        // The error text has already been filled in by ShotwellTagTree::read when failed is set.
        return !failed;
    }
    case Kind::search: {
        std::string why;
        auto search = ShotwellSavedSearch::condition(connection, schema, album.id, why);
        // A search whose condition cannot be built selects nothing ("0") instead of failing.
        condition = search ? *search : SqlCondition{"0", {}};
        return true;
    }
    default:
        // Smart albums the schema cannot express select nothing.
        condition = smartCondition(schema, album.kind).value_or(SqlCondition{"0", {}});
        return true;
    }
}

} // namespace

ShotwellLibrary::ShotwellLibrary(std::string databasePath) : reader_(std::move(databasePath)) {}

// The schema is read first, and a schema that cannot be read fails the read without running the
// body. The bodies below reset their outputs on entry, so running a body again does not add to
// earlier results.
std::optional<PictureError> ShotwellLibrary::read(const SchemaBody& body) {
    return reader_.read([&body](DatabaseConnection& connection, std::string& error) {
        auto schema = ShotwellSchema::read(connection, error);
        return schema && body(connection, *schema, error);
    });
}

PictureResult<std::vector<ShotwellLibrary::Folder>> ShotwellLibrary::rootFolders() {
    // When the stable version matches the cached one, the stored folders are returned without
    // opening the database.
    auto version = LiveDatabaseReader::stableVersionOf(databasePath());
    if (auto cached = cache_.rootFolders(version)) {
        return *cached;
    }
    std::vector<Folder> folders;
    auto failure = read([&folders](DatabaseConnection& connection, const ShotwellSchema& schema, std::string& error) {
        folders.clear();
        if (!addSmartAlbums(connection, schema, folders, error) ||
            !addSavedSearches(connection, schema, folders, error) || !addEvents(connection, schema, folders, error)) {
            return false;
        }
        bool failed = false;
        // The tag tree is read here only to decide whether to add the "Tags" folder, but a failure
        // while reading it fails the whole listing.
        if (!ShotwellTagTree::read(connection, error, failed).empty()) {
            folders.push_back({{Kind::tags, 0}, "Tags"});
        }
        return !failed;
    });
    if (failure) {
        return *failure;
    }
    // Only a complete, successful listing is cached.
    cache_.storeRootFolders(version, folders);
    return folders;
}

PictureResult<std::vector<ShotwellLibrary::Folder>> ShotwellLibrary::subfolders(const ShotwellAlbum& album) {
    std::vector<Folder> folders;
    // Only the folder of tags and single tags have subfolders; every other kind answers an empty
    // list without a read.
    if (album.kind != Kind::tags && album.kind != Kind::tag) {
        return folders;
    }
    auto failure = read([&](DatabaseConnection& connection, const ShotwellSchema&, std::string& error) {
        bool failed = false;
        auto tree = ShotwellTagTree::read(connection, error, failed);
        const auto* parent = album.kind == Kind::tag ? tree.tag(album.id) : nullptr;
        // For the folder of tags the parent is null, which gives the top tags. A tag id missing
        // from the tree gives no subfolders.
        folders = album.kind == Kind::tag && !parent ? std::vector<Folder>() : foldersOfTags(tree.children(parent));
        return !failed;
    });
    if (failure) {
        return *failure;
    }
    return folders;
}

PictureResult<std::optional<ShotwellLibrary::Folder>> ShotwellLibrary::folder(const ShotwellAlbum& album) {
    // Root folders are checked first, so this usually reuses the cache. Non-tag albums missing
    // from the root, such as an empty smart album or an event without library photos, do not
    // exist. Tags are not root entries, so they are looked up in the tag tree.
    auto root = rootFolders();
    if (!root) {
        return root.error();
    }
    for (const auto& folder : *root) {
        if (folder.album == album) {
            return std::optional<Folder>(folder);
        }
    }
    if (album.kind != Kind::tag) {
        return std::optional<Folder>();
    }
    std::optional<Folder> found;
    auto failure = read([&](DatabaseConnection& connection, const ShotwellSchema&, std::string& error) {
        bool failed = false;
        auto tree = ShotwellTagTree::read(connection, error, failed);
        const auto* tag = tree.tag(album.id);
        found = tag ? std::optional<Folder>(Folder{album, tag->name}) : std::nullopt;
        return !failed;
    });
    if (failure) {
        return *failure;
    }
    return found;
}

PictureResult<std::vector<std::int64_t>> ShotwellLibrary::photoIds(const ShotwellAlbum& album) {
    auto version = LiveDatabaseReader::stableVersionOf(databasePath());
    // The cache key joins the album's text with the database version, so each album is cached
    // separately.
    if (auto cached = cache_.photoIds(album.text(), version)) {
        return *cached;
    }
    SqlCondition condition{"1", {}};
    std::optional<std::set<std::int64_t>> only;
    auto failure = read([&](DatabaseConnection& connection, const ShotwellSchema& schema, std::string& error) {
        only.reset();
        return selectionOf(connection, schema, album, condition, only, error);
    });
    if (failure) {
        return *failure;
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> timeAndId;
    // An empty id set cannot match anything, so the page reads are skipped and the result is
    // empty.
    if (!only || !only->empty()) {
        if (auto failure = readPhotoTimes(condition, only, timeAndId)) {
            return *failure;
        }
    }
    // Sorted here: Shotwell keeps no index on the exposure time.
    std::sort(timeAndId.begin(), timeAndId.end());
    std::vector<std::int64_t> ids;
    ids.reserve(timeAndId.size());
    // The pairs sort by time first and then by id, so dropping the times leaves the ids in that
    // order.
    for (const auto& [time, id] : timeAndId) {
        ids.push_back(id);
    }
    cache_.storePhotoIds(album.text(), version, ids);
    return ids;
}

std::optional<PictureError> ShotwellLibrary::readPhotoTimes(const SqlCondition& condition,
                                                            const std::optional<std::set<std::int64_t>>& only,
                                                            std::vector<std::pair<std::int64_t, std::int64_t>>& timeAndId) {
    // In pages by row id, each a read of its own, so that no read is long enough to be spoilt by
    // a commit again and again.
    for (std::int64_t after = std::numeric_limits<std::int64_t>::min();;) {
        // Starting after the smallest int64 makes the first page begin at the lowest id.
        std::vector<std::pair<std::int64_t, std::int64_t>> page;
        auto failure = read([&](DatabaseConnection& connection, const ShotwellSchema& schema, std::string& error) {
            page.clear();
            // The query selects by id range first, so the condition's own placeholders bind from
            // index 2, after the `after` bound at index 1.
            auto statement = connection.prepare(
                "SELECT coalesce(p.exposure_time, 0), p.id FROM PhotoTable p WHERE p.id > ? AND " + schema.inLibrary() +
                " AND " + condition.sql + " ORDER BY p.id LIMIT " + std::to_string(idPageSize));
            statement.bindInteger(1, after);
            for (std::size_t i = 0; i < condition.texts.size(); ++i) {
                statement.bindText(static_cast<int>(i + 2), condition.texts[i]);
            }
            while (statement.nextRow()) {
                // A null exposure time is read as 0, so such photos sort before all dated ones.
                page.emplace_back(statement.integer(0), statement.integer(1));
            }
            return libraryqueries::succeeded(statement, error);
        });
        if (failure) {
            return failure;
        }
        for (const auto& entry : page) {
            // With an id set, the condition stays "1" and membership is checked here, page by
            // page.
            if (!only || only->count(entry.second)) {
                timeAndId.push_back(entry);
            }
        }
        // A page shorter than idPageSize is the last. A library with exactly a multiple of
        // idPageSize matches costs one more read, which returns an empty page.
        if (page.size() < idPageSize) {
            return std::nullopt;
        }
        // The next page resumes after the largest id seen, because each page is ordered by p.id.
        after = page.back().second;
    }
}

// All ids go into one JSON array bound to a single placeholder, so the statement text stays the
// same whatever the number of ids. Rows are gathered by id and then put back in the order of
// `ids`; ids that are not in the library drop out.
PictureResult<std::vector<ShotwellPhoto>> ShotwellLibrary::photos(const std::vector<std::int64_t>& ids) {
    std::vector<ShotwellPhoto> found;
    if (ids.empty()) {
        return found;
    }
    auto list = libraryqueries::jsonIdList(ids);
    auto failure = read([&](DatabaseConnection& connection, const ShotwellSchema& schema, std::string& error) {
        found.clear();
        std::unordered_map<std::int64_t, ShotwellPhoto> byId;
        auto statement = connection.prepare(schema.photoSelect() + " WHERE " + schema.inLibrary() +
                                            " AND p.id IN (SELECT value FROM json_each(?))");
        statement.bindText(1, list);
        while (statement.nextRow()) {
            auto photo = ShotwellSchema::photoOfRow(statement);
            byId.emplace(photo.id, std::move(photo));
        }
        libraryqueries::appendInOrder(ids, byId, found);
        return libraryqueries::succeeded(statement, error);
    });
    if (failure) {
        return *failure;
    }
    return found;
}

PictureResult<std::optional<ShotwellPhoto>> ShotwellLibrary::photo(std::int64_t id) {
    auto found = photos({id});
    if (!found) {
        return found.error();
    }
    // The id is missing or outside the library when the list comes back empty.
    return found->empty() ? std::optional<ShotwellPhoto>() : std::optional<ShotwellPhoto>(found->front());
}

} // namespace zeb
