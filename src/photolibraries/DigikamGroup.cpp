/*
 * Parses and prints the text form of a digiKam group: either the bare word "tags", or a root,
 * album or tag prefix followed by a decimal id.
 */
#include "photolibraries/DigikamGroup.h"

#include <array>
#include <charconv>
#include <utility>

namespace zeb {
namespace {

using Kind = DigikamGroup::Kind;

constexpr std::array<std::pair<Kind, std::string_view>, 3> numberedKinds = {{
    {Kind::root, "root:"},
    {Kind::album, "album:"},
    {Kind::tag, "tag:"},
}};

} // namespace

std::optional<DigikamGroup> DigikamGroup::parse(std::string_view text) {
    if (text == "tags") {
        return DigikamGroup{Kind::tags, 0};
    }
    for (const auto& [kind, prefix] : numberedKinds) {
        // Prefixes are tried in table order and the first one that matches decides. A bad number
        // after it fails the parse; no other prefix is tried.
        if (text.substr(0, prefix.size()) != prefix) {
            continue;
        }
        auto digits = text.substr(prefix.size());
        std::int64_t id = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        // Rejects an empty number, overflow and trailing characters. For example, "album:12x"
        // fails and "album:12" gives id 12. from_chars accepts a leading minus, so "tag:-3" also
        // parses.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
            return std::nullopt;
        }
        return DigikamGroup{kind, id};
    }
    return std::nullopt;
}

std::string DigikamGroup::text() const {
    for (const auto& [kind, prefix] : numberedKinds) {
        if (kind == this->kind) {
            return std::string(prefix) + std::to_string(id);
        }
    }
    // Reached only for Kind::tags, which has no numbered prefix, so its id is not written.
    return "tags";
}

} // namespace zeb
