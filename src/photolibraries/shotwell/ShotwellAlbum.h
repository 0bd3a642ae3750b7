#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeb {

// A folder of a Shotwell library, as its identifier names it: a smart album, an event, the
// folder of all tags, a tag, or a saved search.
struct ShotwellAlbum {
    enum class Kind { all, favourites, hidden, recent, event, tags, tag, search };

    Kind kind = Kind::all;
    std::int64_t id = 0; // of the event, tag or search

    // "all", "favourites", "hidden", "recent", "tags", "event:<id>", "tag:<id>", "search:<id>".
    static std::optional<ShotwellAlbum> parse(std::string_view text);
    std::string text() const;
    bool operator==(const ShotwellAlbum&) const = default;
};

} // namespace zeb
