#pragma once

#include "updates/AppcastItem.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeb {

// Reads the releases of an RSS update feed. Each <item> carries <zeb:build>, <zeb:version>
// and one or more <enclosure url length type zeb:sha256 zeb:signature>. An item with a
// missing or malformed value is left out (and logged); a feed that is not well-formed XML
// gives none.
class AppcastParser {
public:
    static std::optional<std::vector<AppcastItem>> parse(std::string_view xml);
    // Whether every field has the form the verifier needs.
    static bool isComplete(const AppcastItem& item);
};

} // namespace zeb
