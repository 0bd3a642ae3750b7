#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeb {

// One downloadable file of a release in the update feed.
struct AppcastEnclosure {
    std::string url;
    std::uint64_t length = 0;
    std::string type;      // MIME type: a Debian package or an AppImage
    std::string sha256;    // 64 lower-case hexadecimal digits
    std::string signature; // Base64 of the Ed25519 signature over the release manifest
};

// One release offered by the update feed.
struct AppcastItem {
    std::string title;
    std::string build;   // dotted numbers, compared numerically
    std::string version; // shown to the user
    std::vector<AppcastEnclosure> enclosures;
};

} // namespace zeb
