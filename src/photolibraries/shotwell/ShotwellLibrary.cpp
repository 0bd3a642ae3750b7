/*
 * Reads a Shotwell database for the picture source. It answers four kinds of question: the root
 * folders, the subfolders of tags, the ordered photo ids of an album, and photo rows by id. Root
 * folders are the smart albums that have photos, saved searches whose condition can be built,
 * events, and one "Tags" folder when any tag exists. Every query runs through read(), which reads
 * the schema first, so queries adapt to columns a Shotwell version lacks. Answers are cached in
 * folders_ and albums_ under a text key and version(), which also depends on the clock's day. When
 * a photo read fails with an io error, the rows of the last good read answer instead.
 */
#include "photolibraries/shotwell/ShotwellLibrary.h"

#include "core/Log.h"
#include "photolibraries/LibraryQueries.h"
#include "photolibraries/shotwell/ShotwellSavedSearch.h"
#include "photolibraries/shotwell/ShotwellSchema.h"
#include "photolibraries/shotwell/ShotwellTagTree.h"

#include <glib.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <unordered_map>

namespace zeb {
namespace {

using Kind = ShotwellAlbum::Kind;

// A fixed-condition root folder; smart albums are listed in this order, ahead of saved searches.
struct SmartAlbum {
    Kind kind;
    const char* name;
};

constexpr SmartAlbum smartAlbums[] = {
    {Kind::all, "All Photos"},
    {Kind::favourites, "Favourites"},
    {Kind::hidden, "Hidden"},
    {Kind::recent, "Last Imported"},
};

// Rejected photos are shown in "Hidden" only, as Shotwell hides them from its other views.
std::string notRejected(const ShotwellSchema& schema) {
    // A schema without a rating column reads every rating as 0, so every photo passes.
    return schema.column("rating", "0") + " != " + std::to_string(ShotwellSchema::rejectedRating);
}

// The condition of a smart album; none when this version of the schema cannot tell. Values
// that vary are bound, so that the connection's statement cache stays small.
std::optional<SqlCondition> smartCondition(const ShotwellSchema& schema, Kind kind, std::int64_t now) {
    // Favourites need 5 stars or the flagged bit, and Hidden holds only rejected photos. Last
    // Imported holds photos created no earlier than recentSeconds before now, with that bound
    // passed as text. Without time_created, Last Imported has no condition and is left out of the
    // roots.
    auto rating = schema.column("rating", "0");
    auto flags = schema.column("flags", "0");
    switch (kind) {
    case Kind::all:
        return SqlCondition{notRejected(schema), {}};
    case Kind::favourites:
        return SqlCondition{"(" + rating + " = 5 OR (" + flags + " & " +
                                std::to_string(ShotwellSchema::flaggedFlag) + ") != 0) AND " + notRejected(schema),
                            {}};
    case Kind::hidden:
        return SqlCondition{rating + " = " + std::to_string(ShotwellSchema::rejectedRating), {}};
    case Kind::recent:
        if (!schema.hasColumn("time_created")) {
            return std::nullopt;
        }
        return SqlCondition{"p.time_created >= ? AND " + notRejected(schema),
                            {std::to_string(now - ShotwellLibrary::recentSeconds)}};
    default:
        return std::nullopt;
    }
}

// Formats the date in the locale's date format ("%x"). Answers empty text when GLib cannot build
// the time.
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

// Sets found when at least one library photo meets the condition, binding the texts to
// placeholders 1, 2, … in order. Answers false, with error set, when the statement failed.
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

bool addSmartAlbums(DatabaseConnection& connection, const ShotwellSchema& schema, std::int64_t now,
                    std::vector<ShotwellLibrary::Folder>& folders, std::string& error) {
    // A smart album is listed only when it has a photo, with id 0. One without a condition leaves
    // found false and is skipped, which is not an error.
    for (const auto& smart : smartAlbums) {
        auto condition = smartCondition(schema, smart.kind, now);
        bool found = false;
        if (condition && !anyPhoto(connection, schema, condition->sql, condition->texts, found, error)) {
            return false;
        }
        if (found) {
            folders.push_back({{smart.kind, 0}, smart.name});
        }
    }
    return true;
}

bool addSavedSearches(DatabaseConnection& connection, const ShotwellSchema& schema,
                      std::vector<ShotwellLibrary::Folder>& folders, std::string& error) {
    // A schema without saved searches contributes nothing and still succeeds.
    if (!schema.hasSavedSearches()) {
        return true;
    }
    auto statement = connection.prepare("SELECT id, name FROM SavedSearchDBTable ORDER BY name");
    while (statement.nextRow()) {
        auto id = statement.integer(0);
        std::string why;
        // A search whose condition cannot be built is logged and left out while the rest are still
        // listed. selectionOf turns the same case into an album matching nothing.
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
    // nullif turns zero exposure times into NULL, so they never set an event's start. The WHERE
    // clause keeps only events with a library photo that is not rejected, and e.id breaks ties
    // between equal starts.
    auto statement = connection.prepare(
        "SELECT e.id, e.name, min(nullif(p.exposure_time, 0)) AS start FROM EventTable e JOIN PhotoTable p ON "
        "p.event_id = e.id WHERE " + schema.inLibrary() + " AND " + notRejected(schema) +
        " GROUP BY e.id ORDER BY start, e.id");
    while (statement.nextRow()) {
        auto name = statement.text(1);
        if (name.empty()) {
            name = localDate(statement.integer(2));
        }
        folders.push_back({{Kind::event, statement.integer(0)}, name});
    }
    return libraryqueries::succeeded(statement, error);
}

// Keeps the order of the given tags.
std::vector<ShotwellLibrary::Folder> foldersOfTags(const std::vector<const ShotwellTagTree::Tag*>& tags) {
    std::vector<ShotwellLibrary::Folder> folders;
    for (const auto* tag : tags) {
        folders.push_back({{Kind::tag, tag->id}, tag->name});
    }
    return folders;
}

// The condition (and its texts) of the photos of an album; `only` restricts to a set of ids.
bool selectionOf(DatabaseConnection& connection, const ShotwellSchema& schema, const ShotwellAlbum& album,
                 std::int64_t now, SqlCondition& condition, std::optional<std::set<std::int64_t>>& only,
                 std::string& error) {
    // The Tags folder has no photos of its own: an empty `only` makes readAlbumContent skip the
    // query. A tag holds the photos photosUnder finds, and an unknown tag holds an empty set. A
    // failing saved search, or a smart album without a condition, becomes "0", which matches
    // nothing.
    switch (album.kind) {
    case Kind::event:
        condition = {"p.event_id = ? AND " + notRejected(schema), {std::to_string(album.id)}};
        return true;
    case Kind::tags:
        only.emplace();
        return true;
    case Kind::tag: {
        bool failed = false;
        auto tree = ShotwellTagTree::read(connection, error, failed);
        const auto* tag = tree.tag(album.id);
        only = tag ? tree.photosUnder(*tag) : std::set<std::int64_t>();
        condition = {notRejected(schema), {}};
        // A failed read of the tree is reported through `failed`, not through the tree that read
        // returns.
        return !failed;
    }
    case Kind::search: {
        std::string why;
        auto search = ShotwellSavedSearch::condition(connection, schema, album.id, why);
        condition = search ? *search : SqlCondition{"0", {}};
        return true;
    }
    default:
        condition = smartCondition(schema, album.kind, now).value_or(SqlCondition{"0", {}});
        return true;
    }
}

// The columns whose values the page sees of a listed photo, besides its id and time.
std::string shownColumns(const ShotwellSchema& schema) {
    // Seven columns, matching the count that readListedPhotos passes to digestOfShown. A column
    // missing from this schema is read as a constant, so the query still runs.
    return "p.orientation, " + schema.column("transformations", "''") + ", " + schema.column("title", "''") + ", " +
           schema.column("timestamp", "0") + ", " + schema.column("time_reimported", "0") + ", " +
           schema.column("editable_id", "-1") + ", p.filename";
}

// Each text is mixed in with one byte past its length, so the point where one column ends and the
// next begins also counts.
std::uint64_t digestOfShown(const DatabaseStatement& row, int first, int count) {
    std::uint64_t digest = 0;
    for (int column = first; column < first + count; ++column) {
        auto text = row.text(column);
        mixIntoDigest(digest, text.data(), text.size() + 1);
    }
    return digest;
}

} // namespace

ShotwellLibrary::ShotwellLibrary(std::string databasePath, Clock clock)
    : reader_(std::move(databasePath)), clock_(std::move(clock)) {
    // Without a clock, "now" is the system time in seconds since the epoch.
    if (!clock_) {
        clock_ = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    }
}

// The body runs only once the schema has been read. The reader turns a false result into the
// returned error.
std::optional<PictureError> ShotwellLibrary::read(const SchemaBody& body) {
    return reader_.read([&body](DatabaseConnection& connection, std::string& error) {
        auto schema = ShotwellSchema::read(connection, error);
        return schema && body(connection, *schema, error);
    });
}

std::optional<std::uint64_t> ShotwellLibrary::version() const {
    // "Last Imported" depends on the date too, so answers are kept for the day only.
    return LiveDatabaseReader::versionOnDay(databasePath(), clock_());
}

// Cached under "roots", with fallBack passed through to the cache.
PictureResult<std::vector<ShotwellLibrary::Folder>> ShotwellLibrary::rootFolders(bool fallBack) {
    return folders_.answer("roots", version(), [this] { return readRootFolders(); }, fallBack);
}

PictureResult<std::vector<ShotwellLibrary::Folder>> ShotwellLibrary::readRootFolders() {
    std::vector<Folder> folders;
    auto now = clock_();
    auto failure = read([&](DatabaseConnection& connection, const ShotwellSchema& schema, std::string& error) {
        // Cleared at the start of each run of the body, so that a run repeated by the reader does
        // not add to the folders of an earlier one.
        folders.clear();
        if (!addSmartAlbums(connection, schema, now, folders, error) ||
            !addSavedSearches(connection, schema, folders, error) || !addEvents(connection, schema, folders, error)) {
            return false;
        }
        bool failed = false;
        // A single "Tags" folder ends the list when the tree holds any tag.
        if (!ShotwellTagTree::read(connection, error, failed).empty()) {
            folders.push_back({{Kind::tags, 0}, "Tags"});
        }
        return !failed;
    });
    if (failure) {
        return *failure;
    }
    return folders;
}

PictureResult<std::vector<ShotwellLibrary::Folder>> ShotwellLibrary::subfolders(const ShotwellAlbum& album) {
    // Only the Tags folder and tags have subfolders. The Tags folder gives the tags without a
    // parent, an unknown tag gives none, and each answer is cached under "in " plus the album
    // text.
    if (album.kind != Kind::tags && album.kind != Kind::tag) {
        return std::vector<Folder>();
    }
    return folders_.answer("in " + album.text(), version(), [this, &album]() -> PictureResult<std::vector<Folder>> {
        std::vector<Folder> folders;
        auto failure = read([&](DatabaseConnection& connection, const ShotwellSchema&, std::string& error) {
            bool failed = false;
            auto tree = ShotwellTagTree::read(connection, error, failed);
            const auto* parent = album.kind == Kind::tag ? tree.tag(album.id) : nullptr;
            folders = album.kind == Kind::tag && !parent ? std::vector<Folder>() : foldersOfTags(tree.children(parent));
            return !failed;
        });
        if (failure) {
            return *failure;
        }
        return folders;
    });
}

PictureResult<std::optional<ShotwellLibrary::Folder>> ShotwellLibrary::folder(const ShotwellAlbum& album) {
    // Any album among the roots is answered from them. Any other album that is not a tag is
    // answered as missing.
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
    // A tag is kept as a list of none or one folder.
    auto tag = folders_.answer(album.text(), version(), [this, &album]() -> PictureResult<std::vector<Folder>> {
        std::vector<Folder> found;
        auto failure = read([&](DatabaseConnection& connection, const ShotwellSchema&, std::string& error) {
            bool failed = false;
            auto tree = ShotwellTagTree::read(connection, error, failed);
            const auto* tag = tree.tag(album.id);
            found = tag ? std::vector<Folder>{Folder{album, tag->name}} : std::vector<Folder>();
            return !failed;
        });
        if (failure) {
            return *failure;
        }
        return found;
    });
    if (!tag) {
        return tag.error();
    }
    return tag->empty() ? std::optional<Folder>() : std::optional<Folder>(tag->front());
}

PictureResult<AlbumContent> ShotwellLibrary::albumContent(const ShotwellAlbum& album) {
    // The listing and the shown variant are cached under different keys, and the shown one passes
    // false for fallBack.
    return albums_.answer(album.text(), version(), [this, &album] { return readAlbumContent(album, false); });
}

PictureResult<AlbumContent> ShotwellLibrary::shownAlbumContent(const ShotwellAlbum& album) {
    // Kept apart from the listing's answers, which read fewer columns.
    return albums_.answer("shown " + album.text(), version(), [this, &album] { return readAlbumContent(album, true); },
                          false);
}

PictureResult<AlbumContent> ShotwellLibrary::readAlbumContent(const ShotwellAlbum& album, bool shown) {
    SqlCondition condition{"1", {}};
    std::optional<std::set<std::int64_t>> only;
    auto now = clock_();
    // The selection is worked out in one read, and the photos are then read in pages of their own.
    auto failure = read([&](DatabaseConnection& connection, const ShotwellSchema& schema, std::string& error) {
        only.reset();
        return selectionOf(connection, schema, album, now, condition, only, error);
    });
    if (failure) {
        return *failure;
    }
    std::vector<ListedPhoto> listed;
    // An empty `only` set means no photo can match, so no page is read.
    if (!only || !only->empty()) {
        if (auto failure = readListedPhotos(condition, only, shown, listed)) {
            return *failure;
        }
    }
    // Sorted here: Shotwell keeps no index on the exposure time.
    std::sort(listed.begin(), listed.end());
    AlbumContent content;
    content.ids.reserve(listed.size());
    for (const auto& photo : listed) {
        content.ids.push_back(photo.id);
        // Each photo mixes in its id and its shown digest. A change of membership, of order or of
        // a shown column therefore changes the content's digest.
        mixIntoDigest(content.digest, &photo.id, sizeof photo.id);
        mixIntoDigest(content.digest, &photo.shown, sizeof photo.shown);
    }
    return content;
}

std::optional<PictureError> ShotwellLibrary::readListedPhotos(const SqlCondition& condition,
                                                              const std::optional<std::set<std::int64_t>>& only,
                                                              bool shown, std::vector<ListedPhoto>& listed) {
    // In pages by row id, each a read of its own, so that no read is long enough to be spoilt by
    // a commit again and again.
    for (std::int64_t after = std::numeric_limits<std::int64_t>::min();;) {
        std::vector<ListedPhoto> page;
        auto failure = read([&](DatabaseConnection& connection, const ShotwellSchema& schema, std::string& error) {
            page.clear();
            auto columns = shown ? ", " + shownColumns(schema) : std::string();
            auto statement = connection.prepare("SELECT coalesce(p.exposure_time, 0), p.id" + columns +
                                                " FROM PhotoTable p WHERE p.id > ? AND " + schema.inLibrary() +
                                                " AND " + condition.sql + " ORDER BY p.id LIMIT " +
                                                std::to_string(idPageSize));
            statement.bindInteger(1, after);
            for (std::size_t i = 0; i < condition.texts.size(); ++i) {
                // Texts go to placeholders from 2 onwards, because placeholder 1 is `after`.
                statement.bindText(static_cast<int>(i + 2), condition.texts[i]);
            }
            while (statement.nextRow()) {
                // Columns 0 and 1 are the time and the id; when shown, columns 2 to 8 are the
                // seven columns of shownColumns.
                page.push_back({statement.integer(0), statement.integer(1), shown ? digestOfShown(statement, 2, 7) : 0});
            }
            return libraryqueries::succeeded(statement, error);
        });
        if (failure) {
            return failure;
        }
        for (const auto& entry : page) {
            // `only` is applied after the query, and the page-size check uses the unfiltered page,
            // so filtering never ends the paging early.
            if (!only || only->count(entry.id)) {
                listed.push_back(entry);
            }
        }
        if (page.size() < idPageSize) {
            return std::nullopt;
        }
        after = page.back().id;
    }
}

PictureResult<std::vector<ShotwellPhoto>> ShotwellLibrary::photos(const std::vector<std::int64_t>& ids) {
    // Empty ids are answered without reading. A good read is remembered. On an io error, the
    // remembered rows for these ids answer instead when recall has them, and a warning is logged.
    // Other errors are returned as they are.
    if (ids.empty()) {
        return std::vector<ShotwellPhoto>();
    }
    auto found = readPhotos(ids);
    if (found) {
        rows_.remember(*found);
        return found;
    }
    if (found.error().code == GeneralError::io) {
        if (auto remembered = rows_.recall(ids)) {
            ZLOG_WARNING("Shotwell photos answered from their last consistent read: {}", found.error().description);
            return *remembered;
        }
    }
    return found;
}

PictureResult<std::vector<ShotwellPhoto>> ShotwellLibrary::readPhotos(const std::vector<std::int64_t>& ids) {
    std::vector<ShotwellPhoto> found;
    // All ids are bound as one JSON text and expanded by json_each, so the SQL text is the same
    // whatever the number of ids.
    auto list = libraryqueries::jsonIdList(ids);
    auto failure = read([&](DatabaseConnection& connection, const ShotwellSchema& schema, std::string& error) {
        found.clear();
        std::unordered_map<std::int64_t, ShotwellPhoto> byId;
        auto statement = connection.prepare(schema.photoSelect() + " WHERE " + schema.inLibrary() +
                                            " AND p.id IN (SELECT value FROM json_each(?))");
        statement.bindText(1, list);
        while (statement.nextRow()) {
            auto photo = ShotwellSchema::photoOfRow(statement);
            // If the same id comes back twice, emplace keeps its first row.
            byId.emplace(photo.id, std::move(photo));
        }
        // Rows are put back in the order of the requested ids.
        libraryqueries::appendInOrder(ids, byId, found);
        return libraryqueries::succeeded(statement, error);
    });
    if (failure) {
        return *failure;
    }
    return found;
}

PictureResult<std::optional<ShotwellPhoto>> ShotwellLibrary::photo(std::int64_t id) {
    // Answers the single row of a one-id read, or none when the read found no row.
    auto found = photos({id});
    if (!found) {
        return found.error();
    }
    return found->empty() ? std::optional<ShotwellPhoto>() : std::optional<ShotwellPhoto>(found->front());
}

} // namespace zeb
