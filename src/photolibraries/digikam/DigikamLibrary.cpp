/*
 * Reads a digiKam SQLite database into folder lists, album contents and picture paths. Each query
 * runs its body through `read`, which checks the schema version first, and each body clears its
 * output before filling it, so nothing from an earlier run of the same body is kept. Folder lists
 * and album contents are cached in ConsistentAnswers under the group's text and the value of
 * `version`, and picture rows in a RowMemory that answers only when a read fails with an io error.
 * Album roots are resolved through the VolumeLocator; a root whose folder is not a directory is
 * dropped from every answer.
 */
#include "photolibraries/digikam/DigikamLibrary.h"

#include "core/Log.h"
#include "photolibraries/LibraryQueries.h"

#include <glib.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <unordered_map>

namespace fs = std::filesystem;

namespace zeb {
namespace {

using Kind = DigikamGroup::Kind;

// Shared by the album-content and picture queries, so an id that appears in a listing is also one
// that pictures() can resolve.
constexpr const char* shown = "i.status = 1 AND i.category = 1";

// parent is 0 for a top-level tag, which is how readTags recognises the internal root and
// readSubfolders the children of the Tags folder.
struct Tag {
    std::int64_t id = 0;
    std::int64_t parent = 0;
    std::string name;
};

// Fails when the Settings row is missing or its number lies outside 5 to 20; atoi turns
// non-numeric text into 0, which is below the range, so such text fails too.
bool checkVersion(DatabaseConnection& connection, std::string& error) {
    auto statement = connection.prepare("SELECT value FROM Settings WHERE keyword = 'DBVersion'");
    if (!statement.nextRow()) {
        error = "no digiKam version: " + statement.error().value_or("no DBVersion");
        return false;
    }
    auto version = std::atoi(statement.text(0).c_str());
    if (version < DigikamLibrary::oldestKnownVersion || version > DigikamLibrary::newestKnownVersion) {
        error = "unknown digiKam schema version " + statement.text(0);
        return false;
    }
    return true;
}

// The user's tags: digiKam's internal tags and everything below them are left out.
bool readTags(DatabaseConnection& connection, std::vector<Tag>& tags, std::string& error) {
    std::vector<Tag> all;
    auto statement = connection.prepare("SELECT id, pid, name FROM Tags");
    while (statement.nextRow()) {
        all.push_back({statement.integer(0), statement.integer(1), statement.text(2)});
    }
    std::set<std::int64_t> internal;
    // Repeats until a pass adds nothing, so descendants are found whatever the row order: with
    // internal root A, B under A and C under B read as C, B, A, the first pass marks A, the second
    // B, the third C, and a fourth finds no growth.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& tag : all) {
            bool isInternal = (tag.parent == 0 && tag.name == DigikamLibrary::internalTagsName) ||
                              internal.count(tag.parent) > 0;
            if (isInternal && internal.insert(tag.id).second) {
                grew = true;
            }
        }
    }
    tags.clear();
    std::copy_if(all.begin(), all.end(), std::back_inserter(tags),
                 [&internal](const Tag& tag) { return internal.count(tag.id) == 0; });
    // Sorting by name here gives every tag list built from readTags, in readSubfolders and
    // readFolder, alphabetical order without sorting again.
    std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.name < b.name; });
    // The statement's error is checked only after all rows are read, so a failed query fails the
    // caller's body even when some rows came through.
    return libraryqueries::succeeded(statement, error);
}

// Parent album path of a relative path: "/a/b" gives "/a", while "/a" (slash at 0) and a path
// without a slash both give "/".
std::string parentOf(const std::string& relativePath) {
    auto slash = relativePath.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : relativePath.substr(0, slash);
}

// Final path component: "/a/b" gives "b" and a path without a slash is returned whole.
std::string lastPart(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Album {
    std::int64_t id = 0;
    std::int64_t root = 0;
    std::string relativePath;
};

bool readAlbums(DatabaseConnection& connection, std::vector<Album>& albums, std::string& error) {
    // Ordered by relativePath, so the subfolders collected from this list come out in path order.
    auto statement = connection.prepare("SELECT id, albumRoot, relativePath FROM Albums ORDER BY relativePath");
    albums.clear();
    while (statement.nextRow()) {
        albums.push_back({statement.integer(0), statement.integer(1), statement.text(2)});
    }
    return libraryqueries::succeeded(statement, error);
}

// Returns the unescaped value of the first key=value pair in an ampersand-separated query:
// "uuid=ab%20c&path=x" with key "uuid" gives "ab c"; none when the key is absent or
// g_uri_unescape_string rejects the value.
std::optional<std::string> queryValue(const std::string& query, const std::string& key) {
    std::string found;
    // start may equal size so an empty last pair is looked at; when no '&' follows, end becomes
    // size and start = size + 1 ends the loop.
    for (std::size_t start = 0; start <= query.size();) {
        auto end = std::min(query.find('&', start), query.size());
        auto pair = query.substr(start, end - start);
        // rfind at position 0 tests for a prefix including the '=', so key "path" does not match
        // "mountpath=…" or "pathx=…".
        if (pair.rfind(key + "=", 0) == 0) {
            gchar* value = g_uri_unescape_string(pair.substr(key.size() + 1).c_str(), nullptr);
            if (!value) {
                return std::nullopt;
            }
            found = value;
            g_free(value);
            return found;
        }
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace

DigikamLibrary::DigikamLibrary(std::string databasePath, std::shared_ptr<const VolumeLocator> volumes)
    : reader_(std::move(databasePath)), volumes_(std::move(volumes)) {}

// The scheme is what precedes ":?" and the query what follows. For volumeid an explicit path wins;
// otherwise the uuid's mount point is joined with specificPath, whose leading slashes are stripped
// because joining an absolute path would discard the mount point: "/media/d" and "/Photos" give
// "/media/d/Photos".
std::optional<std::string> DigikamLibrary::rootLocation(const std::string& identifier,
                                                        const std::string& specificPath,
                                                        const VolumeLocator& volumes) {
    auto question = identifier.find(":?");
    if (question == std::string::npos) {
        return std::nullopt;
    }
    auto scheme = identifier.substr(0, question);
    auto query = identifier.substr(question + 2);
    if (scheme == "volumeid") {
        if (auto path = queryValue(query, "path")) {
            return path;
        }
        auto uuid = queryValue(query, "uuid");
        auto mountPoint = uuid ? volumes.mountPointForUUID(*uuid) : std::nullopt;
        if (!mountPoint) {
            return std::nullopt;
        }
        auto relative = specificPath;
        relative.erase(0, relative.find_first_not_of('/'));
        return (fs::path(*mountPoint) / relative).lexically_normal().string();
    }
    if (scheme == "networkshareid") {
        return queryValue(query, "mountpath");
    }
    return std::nullopt;
}

// This value keys every ConsistentAnswers lookup; LiveDatabaseReader derives it from the database
// path and the current time.
std::optional<std::uint64_t> DigikamLibrary::version() const {
    return LiveDatabaseReader::versionOnDay(databasePath(), static_cast<std::int64_t>(std::time(nullptr)));
}

// && short-circuits, so a schema outside the known range never runs the body and the read fails
// with checkVersion's message.
std::optional<PictureError> DigikamLibrary::read(const Body& body) {
    return reader_.read([&body](DatabaseConnection& connection, std::string& error) {
        return checkVersion(connection, error) && body(connection, error);
    });
}

// Roots whose identifier cannot be resolved, or whose location is not a directory right now, are
// skipped, so an unmounted volume vanishes from the folder, content and picture answers.
// is_directory reports failures through the error_code rather than throwing.
bool DigikamLibrary::readRoots(DatabaseConnection& connection, std::map<std::int64_t, Root>& roots,
                               std::string& error) const {
    roots.clear();
    auto statement = connection.prepare("SELECT id, label, identifier, specificPath FROM AlbumRoots ORDER BY id");
    while (statement.nextRow()) {
        auto location = rootLocation(statement.text(2), statement.text(3), *volumes_);
        std::error_code missing;
        if (!location || !fs::is_directory(*location, missing)) {
            continue;
        }
        auto label = statement.text(1);
        // An empty label names the root after its folder: location "/media/d/Photos" gives
        // "Photos".
        auto name = label.empty() ? lastPart(fs::path(*location).lexically_normal().string()) : label;
        roots[statement.integer(0)] = Root{statement.integer(0), name, *location};
    }
    return libraryqueries::succeeded(statement, error);
}

PictureResult<std::vector<DigikamLibrary::Folder>> DigikamLibrary::rootFolders(bool fallBack) {
    // Root folders are cached under the fixed key "roots", separate from the keys of subfolders
    // and folder().
    return folders_.answer("roots", version(), [this] { return readRootFolders(); }, fallBack);
}

PictureResult<std::vector<DigikamLibrary::Folder>> DigikamLibrary::readRootFolders() {
    std::vector<Folder> folders;
    auto failure = read([&](DatabaseConnection& connection, std::string& error) {
        folders.clear();
        std::map<std::int64_t, Root> roots;
        std::vector<Tag> tags;
        if (!readRoots(connection, roots, error) || !readTags(connection, tags, error)) {
            return false;
        }
        // Roots come first in id order, the map's order, then one Tags folder with id 0, only
        // while at least one user tag exists.
        for (const auto& [id, root] : roots) {
            folders.push_back({{Kind::root, id}, root.name});
        }
        if (!tags.empty()) {
            folders.push_back({{Kind::tags, 0}, "Tags"});
        }
        return true;
    });
    if (failure) {
        return *failure;
    }
    return folders;
}

PictureResult<std::vector<DigikamLibrary::Folder>> DigikamLibrary::subfolders(const DigikamGroup& group) {
    // Cached under "in " plus the group's text, so a group's subfolder list never shares a key
    // with folder()'s entry for the same group.
    return folders_.answer("in " + group.text(), version(), [this, &group] { return readSubfolders(group); });
}

PictureResult<std::vector<DigikamLibrary::Folder>> DigikamLibrary::readSubfolders(const DigikamGroup& group) {
    std::vector<Folder> folders;
    auto failure = read([&](DatabaseConnection& connection, std::string& error) {
        folders.clear();
        // The Tags folder lists the top-level tags (parent 0) and a tag lists its child tags, both
        // in the name order readTags gives.
        if (group.kind == Kind::tags || group.kind == Kind::tag) {
            std::vector<Tag> tags;
            if (!readTags(connection, tags, error)) {
                return false;
            }
            auto parent = group.kind == Kind::tag ? group.id : 0;
            for (const auto& tag : tags) {
                if (tag.parent == parent) {
                    folders.push_back({{Kind::tag, tag.id}, tag.name});
                }
            }
            return true;
        }
        std::vector<Album> albums;
        if (!readAlbums(connection, albums, error)) {
            return false;
        }
        // A root group looks for its top album, the one whose relativePath is "/"; an album group
        // looks for the album by id. When neither exists the list is empty rather than an error.
        auto parent = std::find_if(albums.begin(), albums.end(), [&group](const Album& album) {
            return group.kind == Kind::album ? album.id == group.id : album.root == group.id && album.relativePath == "/";
        });
        if (parent == albums.end()) {
            return true;
        }
        // Children are albums of the same root whose parent path equals this album's: for "/2020"
        // that takes "/2020/May" but not "/2020/May/1"; "/" is excluded because parentOf("/") is
        // "/" and the top album would otherwise list itself.
        for (const auto& album : albums) {
            if (album.root == parent->root && album.relativePath != "/" &&
                parentOf(album.relativePath) == parent->relativePath) {
                folders.push_back({{Kind::album, album.id}, lastPart(album.relativePath)});
            }
        }
        return true;
    });
    if (failure) {
        return *failure;
    }
    return folders;
}

// Cached under the group's bare text; an empty cached list means the group no longer names a
// folder and is answered as no folder rather than as an error.
PictureResult<std::optional<DigikamLibrary::Folder>> DigikamLibrary::folder(const DigikamGroup& group) {
    // Kept as a list of none or one folder.
    auto found = folders_.answer(group.text(), version(), [this, &group] { return readFolder(group); });
    if (!found) {
        return found.error();
    }
    return found->empty() ? std::optional<Folder>() : std::optional<Folder>(found->front());
}

PictureResult<std::vector<DigikamLibrary::Folder>> DigikamLibrary::readFolder(const DigikamGroup& group) {
    std::optional<Folder> found;
    auto failure = read([&](DatabaseConnection& connection, std::string& error) {
        found.reset();
        std::map<std::int64_t, Root> roots;
        std::vector<Tag> tags;
        std::vector<Album> albums;
        // All three tables are read whatever the kind, so a failure of any of them fails the
        // lookup even when the group would not need that table.
        if (!readRoots(connection, roots, error) || !readTags(connection, tags, error) ||
            !readAlbums(connection, albums, error)) {
            return false;
        }
        // A root counts only while its location resolves and the Tags folder only while a user tag
        // exists; an album also needs its root to resolve, and the top album "/" takes the root's
        // name.
        if (group.kind == Kind::root && roots.count(group.id)) {
            found = Folder{group, roots[group.id].name};
        } else if (group.kind == Kind::tags && !tags.empty()) {
            found = Folder{group, "Tags"};
        } else if (group.kind == Kind::tag) {
            // Internal tags were filtered out by readTags, so their ids find nothing and answer no
            // folder.
            auto tag = std::find_if(tags.begin(), tags.end(), [&group](const Tag& tag) { return tag.id == group.id; });
            found = tag == tags.end() ? std::nullopt : std::optional<Folder>(Folder{group, tag->name});
        } else if (group.kind == Kind::album) {
            auto album = std::find_if(albums.begin(), albums.end(),
                                      [&group](const Album& album) { return album.id == group.id; });
            if (album != albums.end() && roots.count(album->root)) {
                found = Folder{group, album->relativePath == "/" ? roots[album->root].name
                                                                : lastPart(album->relativePath)};
            }
        }
        return true;
    });
    if (failure) {
        return *failure;
    }
    return found ? std::vector<Folder>{*found} : std::vector<Folder>();
}

PictureResult<AlbumContent> DigikamLibrary::albumContent(const DigikamGroup& group, bool fallBack) {
    // The Tags folder holds tag folders only, never images, so it answers empty without reading
    // the database.
    if (group.kind == Kind::tags) {
        return AlbumContent{};
    }
    return albums_.answer(group.text(), version(), [this, &group] { return readAlbumContent(group); }, fallBack);
}

PictureResult<AlbumContent> DigikamLibrary::readAlbumContent(const DigikamGroup& group) {
    AlbumContent content;
    auto failure = read([&](DatabaseConnection& connection, std::string& error) {
        content = {};
        std::string sql;
        // default covers albums; a root lists only the images of its top album "/", not those of
        // its subalbums.
        switch (group.kind) {
        case Kind::tag:
            sql = "FROM Images i JOIN ImageTags t ON t.imageid = i.id WHERE t.tagid = ?";
            break;
        case Kind::root:
            sql = "FROM Images i JOIN Albums a ON a.id = i.album WHERE a.albumRoot = ? AND a.relativePath = '/'";
            break;
        default:
            sql = "FROM Images i WHERE i.album = ?";
            break;
        }
        // The name, time and size are what the page sees of a picture here.
        auto statement = connection.prepare("SELECT i.id, i.name, i.modificationDate, i.fileSize " + sql + " AND " +
                                            shown + " ORDER BY i.name, i.id");
        // Every variant has exactly one placeholder, bound to the tag, root or album id.
        statement.bindInteger(1, group.id);
        while (statement.nextRow()) {
            content.ids.push_back(statement.integer(0));
            // All four columns of every row are mixed in, each with its terminating zero so
            // "ab","c" and "a","bc" differ; a rename, new modification date or size change alters
            // the digest even when the id list stays the same.
            for (int column = 0; column < 4; ++column) {
                auto text = statement.text(column);
                mixIntoDigest(content.digest, text.data(), text.size() + 1);
            }
        }
        return libraryqueries::succeeded(statement, error);
    });
    if (failure) {
        return *failure;
    }
    return content;
}

PictureResult<std::vector<DigikamLibrary::Picture>> DigikamLibrary::pictures(const std::vector<std::int64_t>& ids) {
    // An empty request answers an empty list without reading and without touching the remembered
    // rows.
    if (ids.empty()) {
        return std::vector<Picture>();
    }
    auto found = readPictures(ids);
    if (found) {
        // Each successful read is remembered so a later io failure can still be answered.
        rows_.remember(*found);
        return found;
    }
    // Only io failures fall back, and only when rows_.recall can answer for these ids; any other
    // error, or no remembered answer, is returned as it came.
    if (found.error().code == GeneralError::io) {
        if (auto remembered = rows_.recall(ids)) {
            ZLOG_WARNING("digiKam pictures answered from their last consistent read: {}", found.error().description);
            return *remembered;
        }
    }
    return found;
}

PictureResult<std::vector<DigikamLibrary::Picture>> DigikamLibrary::readPictures(const std::vector<std::int64_t>& ids) {
    std::vector<Picture> found;
    // The ids go as one JSON array bound to a single parameter and expanded by json_each, so the
    // statement text stays the same however many ids there are.
    auto list = libraryqueries::jsonIdList(ids);
    auto failure = read([&](DatabaseConnection& connection, std::string& error) {
        found.clear();
        std::map<std::int64_t, Root> roots;
        if (!readRoots(connection, roots, error)) {
            return false;
        }
        // digiKam names a camera raw file's format "RAW-…"; old libraries may lack the table.
        auto format = libraryqueries::hasTable(connection, "ImageInformation")
                          ? std::string("(SELECT f.format FROM ImageInformation f WHERE f.imageid = i.id)")
                          : std::string("''");
        // coalesce turns a missing format, when an image has no ImageInformation row, into an
        // empty string, which does not count as raw.
        auto statement = connection.prepare("SELECT i.id, i.name, a.relativePath, a.albumRoot, coalesce(" + format +
                                            ", '') FROM Images i JOIN Albums a ON a.id = i.album WHERE " + shown +
                                            " AND i.id IN (SELECT value FROM json_each(?))");
        statement.bindText(1, list);
        std::unordered_map<std::int64_t, Picture> byId;
        while (statement.nextRow()) {
            // Images whose root readRoots skipped are left out of the answer.
            auto root = roots.find(statement.integer(3));
            if (root == roots.end()) {
                continue;
            }
            auto relative = statement.text(2);
            // The top album "/" adds no path: root "/media/d/Photos", album "/2020" and name
            // "a.jpg" give "/media/d/Photos/2020/a.jpg", while album "/" gives
            // "/media/d/Photos/a.jpg".
            auto folder = root->second.location + (relative == "/" ? "" : relative);
            // raw is set when the format text starts with "RAW".
            byId[statement.integer(0)] = Picture{statement.integer(0), folder + "/" + statement.text(1),
                                                 statement.text(4).rfind("RAW", 0) == 0};
        }
        // Rows arrive in whatever order the database returns them, so they are gathered by id and
        // appendInOrder builds the answer following the requested ids.
        libraryqueries::appendInOrder(ids, byId, found);
        return libraryqueries::succeeded(statement, error);
    });
    if (failure) {
        return *failure;
    }
    return found;
}

PictureResult<std::optional<DigikamLibrary::Picture>> DigikamLibrary::picture(std::int64_t id) {
    // An empty list is answered as no picture rather than as an error.
    auto found = pictures({id});
    if (!found) {
        return found.error();
    }
    return found->empty() ? std::optional<Picture>() : std::optional<Picture>(found->front());
}

} // namespace zeb
