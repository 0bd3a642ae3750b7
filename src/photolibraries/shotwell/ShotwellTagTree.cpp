/*
 * Loads every Shotwell tag into memory and answers the tag hierarchy from the path strings alone.
 * `read` fills the list once. `children` and `photosUnder` then scan the whole list on each call,
 * comparing parent paths and path prefixes. The pointers they return point into that list.
 */
#include "photolibraries/shotwell/ShotwellTagTree.h"

#include "photolibraries/LibraryQueries.h"

#include <algorithm>
#include <cstdlib>

namespace zeb {
namespace {

constexpr std::string_view photoPrefix = "thumb";

} // namespace

// No TagTable gives an empty tree, not a failure. Tags read before a statement error are kept,
// with `failed` set and the error in `error`.
ShotwellTagTree ShotwellTagTree::read(DatabaseConnection& connection, std::string& error, bool& failed) {
    ShotwellTagTree tree;
    failed = false;
    if (!libraryqueries::hasTable(connection, "TagTable")) {
        return tree;
    }
    auto statement = connection.prepare("SELECT id, name, photo_id_list FROM TagTable");
    while (statement.nextRow()) {
        Tag tag{statement.integer(0), statement.text(1), {}, photosOfList(statement.text(2))};
        if (tag.path.empty()) {
            continue;
        }
        // "/Animals/Cats" is named "Cats"; a plain name is its own name.
        tag.name = tag.path[0] == '/' ? tag.path.substr(tag.path.rfind('/') + 1) : tag.path;
        tree.tags_.push_back(std::move(tag));
    }
    failed = statement.error().has_value();
    if (failed) {
        error = *statement.error();
    }
    return tree;
}

std::set<std::int64_t> ShotwellTagTree::photosOfList(const std::string& list) {
    std::set<std::int64_t> photos;
    std::size_t start = 0;
    while (start < list.size()) {
        auto end = std::min(list.find(',', start), list.size());
        std::string_view entry(list.data() + start, end - start);
        // Only "thumb" plus exactly 16 characters, all consumed by strtoll as hex, counts:
        // "thumb000000000000002a" gives 42. Video entries, stray text and the empty entry after a
        // trailing comma are skipped.
        if (entry.size() == photoPrefix.size() + 16 && entry.substr(0, photoPrefix.size()) == photoPrefix) {
            std::string digits(entry.substr(photoPrefix.size()));
            char* stop = nullptr;
            auto id = std::strtoll(digits.c_str(), &stop, 16);
            if (stop && *stop == '\0') {
                photos.insert(id);
            }
        }
        start = end + 1;
    }
    return photos;
}

const ShotwellTagTree::Tag* ShotwellTagTree::tag(std::int64_t id) const {
    auto found = std::find_if(tags_.begin(), tags_.end(), [id](const Tag& tag) { return tag.id == id; });
    return found == tags_.end() ? nullptr : &*found;
}

// The parent of "/Animals/Cats" is "/Animals"; both "/Animals" and a plain name have the empty
// path, the top, as parent.
std::string ShotwellTagTree::parentPath(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return {};
    }
    auto slash = path.rfind('/');
    return slash == 0 ? std::string() : path.substr(0, slash);
}

std::vector<const ShotwellTagTree::Tag*> ShotwellTagTree::children(const Tag* parent) const {
    std::vector<const Tag*> found;
    for (const auto& tag : tags_) {
        // A tag is never its own child; children(nullptr) lists plain names and one-level paths
        // together.
        if (&tag != parent && parentPath(tag.path) == (parent ? parent->path : std::string())) {
            found.push_back(&tag);
        }
    }
    std::sort(found.begin(), found.end(), [](const Tag* a, const Tag* b) { return a->name < b->name; });
    return found;
}

std::set<std::int64_t> ShotwellTagTree::photosUnder(const Tag& tag) const {
    auto photos = tag.photos;
    if (tag.path.empty() || tag.path[0] != '/') {
        return photos;
    }
    // The trailing slash keeps "/Animals" from taking in "/AnimalsX"; plain names have nothing
    // below them.
    auto prefix = tag.path + "/";
    for (const auto& other : tags_) {
        if (other.path.compare(0, prefix.size(), prefix) == 0) {
            photos.insert(other.photos.begin(), other.photos.end());
        }
    }
    return photos;
}

} // namespace zeb
