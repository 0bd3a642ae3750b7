/*
 * Handles a single-range HTTP Range header. parseSpec reads "bytes=first-last" into optional
 * bounds, resolve clips them to the body length, and apply turns a 200 response into a 206 slice
 * with Content-Range, or into a 416. Multi-range and unparsable headers leave the response
 * unchanged.
 */
#include "server/ByteRange.h"

#include <glib.h>

#include <algorithm>
#include <limits>

namespace zeb {
namespace {

constexpr const char* kUnit = "bytes=";

// A run of decimal digits; the largest value for one beyond 64 bits.
std::optional<std::uint64_t> digits(const std::string& text) {
    // An empty side is rejected here, so callers test for emptiness before calling.
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (!g_ascii_isdigit(c)) {
            return std::nullopt;
        }
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Checks before multiplying whether value * 10 + digit would pass the maximum; an overlong
        // start then saturates and resolve finds it past any length.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::numeric_limits<std::uint64_t>::max();
        }
        value = value * 10 + digit;
    }
    return value;
}

std::string trimmed(const std::string& text) {
    auto begin = text.find_first_not_of(" \t");
    auto end = text.find_last_not_of(" \t");
    // A string of only blanks gives an empty string.
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

} // namespace

std::optional<ByteRange::Spec> ByteRange::parseSpec(const std::string& header) {
    // The unit prefix "bytes=" is matched case-insensitively over its 6 characters.
    if (g_ascii_strncasecmp(header.c_str(), kUnit, 6) != 0) {
        return std::nullopt;
    }
    std::string spec = trimmed(header.substr(6));
    auto dash = spec.find('-');
    // A comma means several ranges, which are not served; the header is ignored.
    if (dash == std::string::npos || spec.find(',') != std::string::npos) {
        return std::nullopt;
    }
    Spec parsed;
    std::string first = trimmed(spec.substr(0, dash));
    std::string last = trimmed(spec.substr(dash + 1));
    // The assignment inside the condition fills the bound only when that side has text.
    if (!first.empty() && !(parsed.first = digits(first))) {
        return std::nullopt;
    }
    if (!last.empty() && !(parsed.last = digits(last))) {
        return std::nullopt;
    }
    // "bytes=-" and a reversed range such as "bytes=5-3" are rejected.
    if ((!parsed.first && !parsed.last) || (parsed.first && parsed.last && *parsed.last < *parsed.first)) {
        return std::nullopt;
    }
    return parsed;
}

std::optional<ByteRange> ByteRange::resolve(const Spec& spec, std::uint64_t length) {
    // "bytes=-500" on 1000 bytes gives 500..999; on 200 bytes it gives 0..199.
    if (!spec.first) { // the last `suffix` bytes
        // A zero suffix or an empty body cannot be satisfied.
        if (*spec.last == 0 || length == 0) {
            return std::nullopt;
        }
        return ByteRange{length - std::min(*spec.last, length), length - 1};
    }
    // A start at or past the end cannot be satisfied: "bytes=1000-" on 1000 bytes gives none.
    if (*spec.first >= length) {
        return std::nullopt;
    }
    // An open or overlong end is clipped: "bytes=10-" and "bytes=10-500" on 100 bytes both give
    // 10..99.
    return ByteRange{*spec.first, std::min(spec.last.value_or(length - 1), length - 1)};
}

HttpResponse ByteRange::apply(const std::string& header, HttpResponse response) {
    auto spec = parseSpec(header);
    // Only 200 responses are sliced; an unparsable header leaves the response as it is.
    if (!spec || response.status != 200) {
        return response;
    }
    // A response without a body counts as length 0, so any range on it is answered with 416.
    gsize length = response.body ? g_bytes_get_size(response.body.get()) : 0;
    auto range = resolve(*spec, length);
    if (!range) {
        auto refused = HttpResponse::text("Range Not Satisfiable", 416);
        refused.setHeader("Content-Range", "bytes */" + std::to_string(length));
        return refused;
    }
    auto size = static_cast<gsize>(range->last - range->first + 1);
    // g_bytes_new_from_bytes makes a slice that refers to the original data instead of copying it.
    response.body = std::shared_ptr<GBytes>(
        g_bytes_new_from_bytes(response.body.get(), static_cast<gsize>(range->first), size), g_bytes_unref);
    response.status = 206;
    // For example, "bytes 10-99/100".
    response.setHeader("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                            std::to_string(range->last) + "/" + std::to_string(length));
    return response;
}

} // namespace zeb
