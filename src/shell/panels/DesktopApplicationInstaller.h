#pragma once

#include "updates/SoftwareUpdateDialogs.h"

#include <optional>
#include <string>

namespace zeb {

// Hands a verified Debian package to PackageKit (InstallFiles, which asks the user for the
// administrator's consent) or, where PackageKit does not run, opens it with the desktop's
// default handler; restarts the program after the editor agreed to quit.
class DesktopApplicationInstaller : public ApplicationInstaller {
public:
    void installPackage(const std::string& packagePath) override;
    void restart(const std::string& executable) override;

    // The program to start once this one has ended, if a restart was asked for.
    static std::optional<std::string> pendingRestart();
};

} // namespace zeb
