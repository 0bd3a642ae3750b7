#pragma once

#include <string>

namespace zeb::test {

// A temporary profile for one test: the XDG folders point into a fresh temporary folder,
// the main bundle is the given resources folder (default: a minimal generated bundle) and the
// settings store is created over the profile. Everything is removed afterwards.
class TestProfile {
public:
    explicit TestProfile(const std::string& resourcesPath = "");
    ~TestProfile();
    TestProfile(const TestProfile&) = delete;
    TestProfile& operator=(const TestProfile&) = delete;

    const std::string& root() const { return root_; }
    const std::string& resources() const { return resources_; }
    // Writes a file below the root, creating folders; returns its absolute path.
    std::string writeFile(const std::string& relativePath, const std::string& contents) const;

private:
    std::string root_;
    std::string resources_;
    struct Settings;
    Settings* settings_;
};

} // namespace zeb::test
