#pragma once

#include "storage/DatabaseConnection.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zeb {

// Shotwell's tags. A hierarchical tag is named by its path ("/Animals/Cats"); a plain name is
// a tag at the top. Each tag lists its photos in the text column `photo_id_list`.
class ShotwellTagTree {
public:
    struct Tag {
        std::int64_t id = 0;
        std::string path;
        std::string name; // the last part of the path
        std::set<std::int64_t> photos;
    };

    static ShotwellTagTree read(DatabaseConnection& connection, std::string& error, bool& failed);
    // "thumb<16 hex digits>" entries are photos; videos and anything else are left out.
    static std::set<std::int64_t> photosOfList(const std::string& list);

    bool empty() const { return tags_.empty(); }
    const Tag* tag(std::int64_t id) const;
    // The tags directly below `parent` (none: the top), by name.
    std::vector<const Tag*> children(const Tag* parent) const;
    // A tag holds its own photos and those of every tag below it.
    std::set<std::int64_t> photosUnder(const Tag& tag) const;

private:
    static std::string parentPath(const std::string& path);
    std::vector<Tag> tags_;
};

} // namespace zeb
