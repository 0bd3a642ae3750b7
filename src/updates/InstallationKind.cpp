/*
 * Finds out how the running program was installed, which decides whether it can update itself and
 * which package type it needs. currentFacts reads the executable's path and the environment;
 * detect uses only those Facts and the file system. Its checks go in a fixed order: Flatpak, then
 * AppImage, build tree, dpkg, and else other.
 */
#include "updates/InstallationKind.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace zeb {

namespace {

// Whether dpkg lists the executable among the files of our package.
bool dpkgOwns(const std::string& dpkgInfoFolder, const std::string& executable) {
    // A missing or unreadable list file reads as no lines, so the answer is false.
    std::ifstream list(fs::path(dpkgInfoFolder) / "zeb-desktop.list");
    std::string line;
    while (std::getline(list, line)) {
        // The line must equal the full executable path exactly.
        if (line == executable) {
            return true;
        }
    }
    return false;
}

} // namespace

InstallationKind::Facts InstallationKind::currentFacts() {
    Facts facts;
    std::error_code error;
    // When the link cannot be read the error is ignored and the path stays empty.
    facts.executable = fs::read_symlink("/proc/self/exe", error).string();
    // An empty APPIMAGE counts as not set.
    if (const char* appImage = std::getenv("APPIMAGE"); appImage && *appImage) {
        facts.appImage = appImage;
    }
    facts.insideFlatpak = std::getenv("FLATPAK_ID") || fs::exists("/.flatpak-info", error);
    return facts;
}

Installation InstallationKind::detect(const Facts& facts) {
    std::error_code error;
    if (facts.insideFlatpak) {
        return Installation::flatpak;
    }
    // The AppImage variable counts only when it names an existing regular file.
    if (facts.appImage && fs::is_regular_file(*facts.appImage, error)) {
        return Installation::appImage;
    }
    // A CMakeCache.txt next to the executable marks a build folder.
    if (fs::exists(fs::path(facts.executable).parent_path() / "CMakeCache.txt", error)) {
        return Installation::buildTree;
    }
    if (dpkgOwns(facts.dpkgInfoFolder, facts.executable)) {
        return Installation::debianPackage;
    }
    return Installation::other;
}

bool InstallationKind::canSelfUpdate(Installation installation) {
    return installation == Installation::debianPackage || installation == Installation::appImage;
}

std::string InstallationKind::packageType(Installation installation) {
    switch (installation) {
    case Installation::debianPackage:
        return "application/vnd.debian.binary-package";
    case Installation::appImage:
        return "application/vnd.appimage";
    // Installations that cannot update themselves get an empty type.
    default:
        return "";
    }
}

} // namespace zeb
