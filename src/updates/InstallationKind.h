#pragma once

#include <optional>
#include <string>

namespace zeb {

// How the running program was installed, which decides how a new version can reach it.
enum class Installation {
    debianPackage, // installed by dpkg: a new .deb goes to PackageKit
    appImage,      // run from an AppImage ($APPIMAGE): the file is replaced
    flatpak,       // updated by Flatpak itself
    buildTree,     // run from a build folder
    other,         // unpacked or installed by hand: nothing we may replace
};

class InstallationKind {
public:
    struct Facts {
        std::string executable;              // the running program's real path
        std::optional<std::string> appImage; // $APPIMAGE
        bool insideFlatpak = false;          // $FLATPAK_ID or /.flatpak-info
        std::string dpkgInfoFolder = "/var/lib/dpkg/info";
    };
    static Facts currentFacts();
    static Installation detect(const Facts& facts);
    // Whether the program can install a new version of itself.
    static bool canSelfUpdate(Installation installation);
    // The MIME type of the package that fits the installation.
    static std::string packageType(Installation installation);
};

} // namespace zeb
