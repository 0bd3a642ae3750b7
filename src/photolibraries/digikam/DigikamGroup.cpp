/*
 * Converts a DigikamGroup to and from its text. "tags" is handled on its own, and the three
 * numbered kinds go through NumberedNames as a prefix followed by the id.
 */
#include "photolibraries/digikam/DigikamGroup.h"

#include "photolibraries/NumberedNames.h"

namespace zeb {
namespace {

using Kind = DigikamGroup::Kind;

constexpr NumberedNames<Kind, 3> numberedKinds({{
    {Kind::root, "root:"},
    {Kind::album, "album:"},
    {Kind::tag, "tag:"},
}});

} // namespace

std::optional<DigikamGroup> DigikamGroup::parse(std::string_view text) {
    if (text == "tags") {
        return DigikamGroup{Kind::tags, 0};
    }
    if (auto numbered = numberedKinds.parse(text)) {
        return DigikamGroup{numbered->first, numbered->second};
    }
    return std::nullopt;
}

std::string DigikamGroup::text() const {
    // The folder of tags has no numbered name, so its text falls back to "tags" and its id is
    // ignored.
    return numberedKinds.text(kind, id).value_or("tags");
}

} // namespace zeb
