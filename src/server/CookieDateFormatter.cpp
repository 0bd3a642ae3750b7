/*
 * Formats a time as English UTC text from its broken-down parts, reading day and month names from
 * fixed tables instead of the locale.
 */
#include "server/CookieDateFormatter.h"

#include <ctime>
#include <cstdio>

namespace zeb {
namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

std::string CookieDateFormatter::string(std::int64_t secondsSince1970) const {
    std::time_t time = static_cast<std::time_t>(secondsSince1970);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[64];
    // tm_year counts from 1900, and tm_mon and tm_wday count from zero: 0 seconds gives "Thu, 01
    // Jan 1970 00:00:00 UTC".
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d UTC", kDayNames[utc.tm_wday],
                  utc.tm_mday, kMonthNames[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return text;
}

} // namespace zeb
