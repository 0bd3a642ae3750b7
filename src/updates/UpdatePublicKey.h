#pragma once

#include <string>

namespace zeb {

// The Ed25519 public key (Base64) that releases are signed with. It is compiled in from
// packaging/update-public-key, so neither the settings nor the feed can change it.
class UpdatePublicKey {
public:
    static std::string compiledIn();
};

} // namespace zeb
