#pragma once

#include <string>

namespace zeb::fuzz {

// A throw-away profile for one harness process: the XDG folders and a small application
// bundle in a temporary folder, removed when the process ends. Made on first use.
class FuzzProfile {
public:
    static const FuzzProfile& shared();
    const std::string& root() const { return root_; }
    // A folder of the profile, made when missing.
    std::string folder(const std::string& name) const;
    // Writes the bytes to a file of the profile and answers its path.
    std::string writeFile(const std::string& name, const std::string& bytes) const;

private:
    FuzzProfile();
    std::string root_;
};

} // namespace zeb::fuzz
