/*
 * Converts Shotwell album values to and from their text names: fixed names for the plain kinds,
 * and a prefix plus a decimal id for the numbered ones.
 */
#include "photolibraries/ShotwellAlbum.h"

#include <array>
#include <charconv>
#include <utility>

namespace zeb {
namespace {

using Kind = ShotwellAlbum::Kind;

constexpr std::array<std::pair<Kind, std::string_view>, 5> plainKinds = {{
    {Kind::all, "all"},
    {Kind::favourites, "favourites"},
    {Kind::hidden, "hidden"},
    {Kind::recent, "recent"},
    {Kind::tags, "tags"},
}};

constexpr std::array<std::pair<Kind, std::string_view>, 3> numberedKinds = {{
    {Kind::event, "event:"},
    {Kind::tag, "tag:"},
    {Kind::search, "search:"},
}};

} // namespace

std::optional<ShotwellAlbum> ShotwellAlbum::parse(std::string_view text) {
    for (const auto& [kind, name] : plainKinds) {
        if (text == name) {
            return ShotwellAlbum{kind, 0};
        }
    }
    // Only the first matching prefix is tried; a bad number after it gives none rather than trying
    // the others.
    for (const auto& [kind, prefix] : numberedKinds) {
        if (text.substr(0, prefix.size()) != prefix) {
            continue;
        }
        auto digits = text.substr(prefix.size());
        std::int64_t id = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        // from_chars accepts a leading minus, hence the id check: "tag:12" gives tag 12, while
        // "tag:", "tag:12x" and "tag:-3" give none.
        if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() || id < 0) {
            return std::nullopt;
        }
        return ShotwellAlbum{kind, id};
    }
    return std::nullopt;
}

std::string ShotwellAlbum::text() const {
    for (const auto& [kind, name] : plainKinds) {
        if (kind == this->kind) {
            return std::string(name);
        }
    }
    // Plain kinds ignore id; a kind in neither table gives an empty text.
    for (const auto& [kind, prefix] : numberedKinds) {
        if (kind == this->kind) {
            return std::string(prefix) + std::to_string(id);
        }
    }
    return {};
}

} // namespace zeb
