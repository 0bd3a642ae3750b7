/*
 * Chooses project archive paths with save and open panels, or takes the path from the
 * ZEB_PROJECT_PANEL_FILE variable when it is set. An empty result from either panel is reported as
 * no choice.
 */
#include "shell/panels/DesktopProjectPanels.h"

#include "core/Bundle.h"
#include "shell/panels/Dialogs.h"

#include <algorithm>
#include <cstdlib>

namespace zeb {
namespace {

constexpr const char* kExtension = "prj";

} // namespace

std::string DesktopProjectPanels::proposedName(const std::string& title) {
    std::string name = title;
    // For example, "My/Album" becomes "MyAlbum.prj", so the title cannot be read as a folder path.
    name.erase(std::remove(name.begin(), name.end(), '/'), name.end());
    return name + "." + kExtension;
}

std::optional<std::optional<std::string>> DesktopProjectPanels::switchedAnswer() {
    const char* path = std::getenv("ZEB_PROJECT_PANEL_FILE");
    if (!path) {
        return std::nullopt;
    }
    // An empty outer value means the variable is unset. An empty variable gives an outer value
    // holding none, which the callers pass on as a cancel.
    return *path ? std::optional<std::string>(path) : std::nullopt;
}

void DesktopProjectPanels::chooseExportDestination(const std::string& title, Choice choice) {
    if (auto answer = switchedAnswer()) {
        choice(*answer);
        return;
    }
    auto chosen = Dialogs::runSavePanel(Dialogs::keyWindow(), Bundle::main().localizedString("platform.alert.save"),
                                        proposedName(title), kExtension);
    choice(chosen.empty() ? std::nullopt : std::optional<std::string>(chosen));
}

void DesktopProjectPanels::chooseImportArchive(Choice choice) {
    if (auto answer = switchedAnswer()) {
        choice(*answer);
        return;
    }
    auto chosen = Dialogs::runOpenPanel(Dialogs::keyWindow(), false, false, {kExtension});
    // Multiple selection is off, so the first path is the only one.
    choice(chosen.empty() ? std::nullopt : std::optional<std::string>(chosen.front()));
}

} // namespace zeb
