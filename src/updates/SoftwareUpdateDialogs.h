#pragma once

#include "updates/AppcastItem.h"

#include <functional>
#include <string>

namespace zeb {

// What the self-update shows the user; the shell implements it with windows, tests with fakes.
class SoftwareUpdateDialogs {
public:
    enum class Choice { install, later, skip };

    virtual ~SoftwareUpdateDialogs() = default;
    // Offers the release (Install / Later / Skip this version) and reports the choice once.
    virtual void offer(const AppcastItem& item, const std::string& installedVersion,
                       std::function<void(Choice)> chosen) = 0;
    // The download's progress from 0 to 1; the first call shows it.
    virtual void showProgress(double fraction) = 0;
    virtual void hideProgress() = 0;
    // A message the user asked for ("You are up to date") or needs (why an update failed).
    virtual void tell(const std::string& message) = 0;
    // The new version is in place: offers to start it now.
    virtual void offerRestart(std::function<void()> restart) = 0;
};

// Hands a verified package to whatever installs it on this system.
class ApplicationInstaller {
public:
    virtual ~ApplicationInstaller() = default;
    // A verified Debian package: PackageKit's local-file install where it runs, else the
    // desktop's default handler for the file.
    virtual void installPackage(const std::string& packagePath) = 0;
    // Starts the program at that path in place of this one.
    virtual void restart(const std::string& executable) = 0;
};

} // namespace zeb
