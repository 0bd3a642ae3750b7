#pragma once

#include <cstdint>
#include <string>

namespace zeb {

// Formats cookie expiry dates for the page's origin, always in UTC with English day and
// month names whatever the user's locale: "Tue, 03 Jun 2025 10:00:00 UTC".
class CookieDateFormatter {
public:
    std::string string(std::int64_t secondsSince1970) const;
};

} // namespace zeb
