/*
 * Converts Shotwell folder identifiers to and from text through two tables: exact names for the
 * kinds without an id, and a prefix followed by a number for events, tags and searches.
 */
#include "photolibraries/shotwell/ShotwellAlbum.h"

#include "photolibraries/NumberedNames.h"

#include <array>
#include <utility>

namespace zeb {
namespace {

using Kind = ShotwellAlbum::Kind;

// Plain names are matched exactly before the numbered table is tried.
constexpr std::array<std::pair<Kind, std::string_view>, 5> plainKinds = {{
    {Kind::all, "all"},
    {Kind::favourites, "favourites"},
    {Kind::hidden, "hidden"},
    {Kind::recent, "recent"},
    {Kind::tags, "tags"},
}};

constexpr NumberedNames<Kind, 3> numberedKinds({{
    {Kind::event, "event:"},
    {Kind::tag, "tag:"},
    {Kind::search, "search:"},
}});

} // namespace

std::optional<ShotwellAlbum> ShotwellAlbum::parse(std::string_view text) {
    for (const auto& [kind, name] : plainKinds) {
        if (text == name) {
            // Plain kinds always parse with id 0.
            return ShotwellAlbum{kind, 0};
        }
    }
    if (auto numbered = numberedKinds.parse(text)) {
        return ShotwellAlbum{numbered->first, numbered->second};
    }
    return std::nullopt;
}

std::string ShotwellAlbum::text() const {
    for (const auto& [kind, name] : plainKinds) {
        if (kind == this->kind) {
            return std::string(name);
        }
    }
    // The id of a plain kind is not written, so an "all" album with id 5 gives "all" and parses
    // back with id 0.
    return numberedKinds.text(kind, id).value_or("");
}

} // namespace zeb
