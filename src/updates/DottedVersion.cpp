/*
 * Parses dot-separated numbers and orders versions part by part, treating missing trailing parts
 * as 0, so 1.2 equals 1.2.0 and 1.10 comes after 1.9.
 */
#include "updates/DottedVersion.h"

#include <algorithm>
#include <cctype>

namespace zeb {

std::optional<DottedVersion> DottedVersion::parse(const std::string& text) {
    DottedVersion version;
    std::size_t start = 0;
    while (true) {
        auto end = text.find('.', start);
        auto part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Each part must be 1 to 18 digits, which always fits in 64 bits, so "", "1..2", "1." and
        // "-1" all give none.
        if (part.empty() || part.size() > 18 ||
            !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); })) {
            return std::nullopt;
        }
        version.numbers_.push_back(std::stoull(part));
        if (end == std::string::npos) {
            return version;
        }
        start = end + 1;
    }
}

int DottedVersion::compare(const DottedVersion& other) const {
    auto count = std::max(numbers_.size(), other.numbers_.size());
    for (std::size_t i = 0; i < count; ++i) {
        auto mine = i < numbers_.size() ? numbers_[i] : 0;
        auto theirs = i < other.numbers_.size() ? other.numbers_[i] : 0;
        if (mine != theirs) {
            return mine < theirs ? -1 : 1;
        }
    }
    return 0;
}

} // namespace zeb
