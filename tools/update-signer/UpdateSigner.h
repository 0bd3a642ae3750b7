#pragma once

#include "updates/AppcastItem.h"

#include <optional>
#include <string>

namespace zeb {

// Signs a release package for the self-update and writes its feed entry.
class UpdateSigner {
public:
    struct Release {
        std::string packagePath;
        std::string url; // where the package will be downloaded from
        std::string build;
        std::string version;
        std::string type; // MIME type; guessed from the package's extension when empty
        std::string bundleIdentifier;
    };

    // The feed entry of the signed package; none when the package cannot be read, the key is
    // not an Ed25519 private key or a value has the wrong form.
    static std::optional<AppcastItem> sign(const Release& release, const std::string& privateKeyBase64,
                                           std::string* error = nullptr);
    // The entry as an RSS <item>, values escaped.
    static std::string itemXML(const AppcastItem& item);
    // A whole feed around the given <item> texts.
    static std::string feedXML(const std::string& items);
    static std::string typeForPackage(const std::string& path);
};

} // namespace zeb
