#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// A version of dotted numbers ("1.10.2"), compared number by number; missing trailing
// numbers count as 0, so "1.2" equals "1.2.0" and "1.10" is newer than "1.9".
class DottedVersion {
public:
    static std::optional<DottedVersion> parse(const std::string& text);
    // -1, 0 or 1.
    int compare(const DottedVersion& other) const;
    bool operator>(const DottedVersion& other) const { return compare(other) > 0; }

private:
    std::vector<std::uint64_t> numbers_;
};

} // namespace zeb
