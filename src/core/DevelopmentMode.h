#pragma once

#include <optional>
#include <string>

namespace zeb {

// How an editor author runs the program while working on the editor: the editor's files served
// straight from a working folder, and the web inspector on. Set once from the command line
// before anything reads it.
class DevelopmentMode {
public:
    // The working folder (absolute) that replaces the bundled start folder and tops the data
    // route's layers; none outside development mode.
    static const std::optional<std::string>& webappFolder();
    static void setWebappFolder(std::optional<std::string> folder);

    static bool inspectorEnabled();
    static void setInspectorEnabled(bool enabled);
};

} // namespace zeb
