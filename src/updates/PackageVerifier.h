#pragma once

#include "updates/AppcastItem.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zeb {

// Checks a downloaded package against its feed entry before anything is handed over: its
// length, its SHA-256 and the Ed25519 signature of the release manifest under the program's
// own public key. The file is read in fixed-size blocks, so memory does not grow with it.
class PackageVerifier {
public:
    struct Digest {
        std::string sha256; // lower-case hexadecimal
        std::uint64_t length = 0;
    };

    PackageVerifier(std::string bundleIdentifier, std::string publicKeyBase64);

    // None when the package is the one the feed's signer released, else why not.
    std::optional<std::string> verify(const std::string& path, const AppcastItem& item,
                                      const AppcastEnclosure& enclosure) const;
    // Reads the file once; none when it cannot be read.
    static std::optional<Digest> digest(const std::string& path);

private:
    std::string bundleIdentifier_;
    std::string publicKey_;
};

} // namespace zeb
