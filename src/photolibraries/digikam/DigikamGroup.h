#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeb {

// A folder of a digiKam library, as its identifier names it: an album root, an album, the
// folder of all tags, or a tag.
struct DigikamGroup {
    enum class Kind { root, album, tags, tag };

    Kind kind = Kind::tags;
    std::int64_t id = 0;

    // "root:<id>", "album:<id>", "tags", "tag:<id>".
    static std::optional<DigikamGroup> parse(std::string_view text);
    std::string text() const;
    bool operator==(const DigikamGroup&) const = default;
};

} // namespace zeb
