#pragma once

#include <optional>
#include <string>

namespace zeb {

// The program's folders under the XDG base directories, each named by the bundle identifier.
// The environment is read on every call so that tests can point it at a temporary profile.
class AppDirectories {
public:
    static std::string applicationSupport(); // $XDG_DATA_HOME/<bundle id>
    static std::string config();             // $XDG_CONFIG_HOME/<bundle id>
    static std::string temporary();          // $XDG_CACHE_HOME/<bundle id>/tmp, mode 0700
    static std::string logs();               // $XDG_STATE_HOME/<bundle id>/logs
    static std::string settingsFile();       // config()/settings.json

    // applicationSupport()/relativeName, created on demand; none when it cannot be created.
    static std::optional<std::string> urlForDirectoryInApplicationSupport(
        const std::string& relativeName, bool allowBackup);
    // The desktop's Pictures folder; ~/Pictures when the desktop names none.
    static std::optional<std::string> picturesDirectory();
    static bool createDirectory(const std::string& path, int mode = 0755);

private:
    static std::string baseDirectory(const char* variable, const char* fallbackUnderHome);
};

} // namespace zeb
