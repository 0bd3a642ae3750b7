#pragma once

#include <cstdint>
#include <string>

namespace zeb {

// The text an update's signature covers. It binds the package to the program (bundle id),
// to its release (build and version) and to its bytes (hash and length), so a package signed
// for one release cannot be presented as another one.
struct UpdateManifest {
    std::string bundleIdentifier;
    std::string build;
    std::string version;
    std::string sha256;
    std::uint64_t length = 0;

    std::string text() const;
};

} // namespace zeb
