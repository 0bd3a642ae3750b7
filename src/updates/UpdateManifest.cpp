/*
 * Builds the signed manifest text: a header line, then id, build, version, sha256 and decimal
 * length as key=value lines, each ending in a newline.
 */
#include "updates/UpdateManifest.h"

namespace zeb {

std::string UpdateManifest::text() const {
    return "zeb-desktop update manifest 1\nid=" + bundleIdentifier + "\nbuild=" + build + "\nversion=" + version +
           "\nsha256=" + sha256 + "\nlength=" + std::to_string(length) + "\n";
}

} // namespace zeb
