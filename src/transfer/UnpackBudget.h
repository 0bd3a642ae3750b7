#pragma once

#include <cstdint>
#include <string>

namespace zeb {

// What unpacked entries may take in all: what the file system has free beyond a reserve,
// never more than a quarter of the file system's size (so one download cannot crowd out
// everything the storage holds), and never more than the caller's limit. An archive's own size claims are not trusted; bytes are
// taken as they are written.
class UnpackBudget {
public:
    UnpackBudget(const std::string& folder, std::uint64_t limit);
    // Whether that many bytes would fit, without taking them.
    bool fits(std::uint64_t bytes) const { return bytes <= left_; }
    // Takes the bytes from the budget; false when they do not fit.
    bool take(std::uint64_t bytes);

private:
    std::uint64_t left_;
};

} // namespace zeb
