/*
 * Builds the program's per-user folder paths from the XDG base-directory variables. Each path ends
 * in a folder named by the main bundle's identifier, so Bundle::setMain must run first. Every call
 * reads the environment again, and only temporary() and urlForDirectoryInApplicationSupport create
 * the folders they name.
 */
#include "core/AppDirectories.h"

#include "core/Bundle.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>

namespace zeb {

// Uses the variable only when it holds an absolute path; an unset, empty or relative value falls
// back under the home folder. With XDG_DATA_HOME unset and home /home/u, ("XDG_DATA_HOME",
// ".local/share") gives /home/u/.local/share.
std::string AppDirectories::baseDirectory(const char* variable, const char* fallbackUnderHome) {
    const char* value = std::getenv(variable);
    if (value && *value == '/') {
        return value;
    }
    return std::string(g_get_home_dir()) + "/" + fallbackUnderHome;
}

std::string AppDirectories::applicationSupport() {
    return baseDirectory("XDG_DATA_HOME", ".local/share") + "/" + Bundle::main().bundleIdentifier();
}

std::string AppDirectories::config() {
    return baseDirectory("XDG_CONFIG_HOME", ".config") + "/" + Bundle::main().bundleIdentifier();
}

std::string AppDirectories::temporary() {
    auto path =
        baseDirectory("XDG_CACHE_HOME", ".cache") + "/" + Bundle::main().bundleIdentifier() + "/tmp";
    // Created with mode 0700 on each call, before the path is returned.
    createDirectory(path, 0700);
    return path;
}

std::string AppDirectories::logs() {
    return baseDirectory("XDG_STATE_HOME", ".local/state") + "/" +
           Bundle::main().bundleIdentifier() + "/logs";
}

std::string AppDirectories::settingsFile() {
    return config() + "/settings.json";
}

std::optional<std::string> AppDirectories::urlForDirectoryInApplicationSupport(
    const std::string& relativeName, bool /*allowBackup: no backup exclusion on this desktop*/) {
    auto path = applicationSupport() + "/" + relativeName;
    if (!createDirectory(path)) {
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> AppDirectories::picturesDirectory() {
    // Without a setting of its own the desktop uses ~/Pictures, and so do we.
    const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    if (!pictures) {
        return std::string(g_get_home_dir()) + "/Pictures";
    }
    return std::string(pictures);
}

// g_mkdir_with_parents also succeeds when the folder already exists, so callers may create the
// folder on every use.
bool AppDirectories::createDirectory(const std::string& path, int mode) {
    return g_mkdir_with_parents(path.c_str(), mode) == 0;
}

} // namespace zeb
