/*
 * Adapts the desktop open panel to the OpenPanel interface. Both choosers run modally over the key
 * window, and an empty selection, as a cancel gives, is reported as no value.
 */
#include "shell/panels/DesktopOpenPanel.h"

#include "shell/panels/Dialogs.h"

namespace zeb {

void DesktopOpenPanel::chooseFiles(const std::vector<std::string>& types, bool allowsMultiple, Completion completion) {
    auto chosen = Dialogs::runOpenPanel(Dialogs::keyWindow(), false, allowsMultiple, types);
    completion(chosen.empty() ? std::nullopt : std::optional<std::vector<std::string>>(std::move(chosen)));
}

void DesktopOpenPanel::chooseFolders(Completion completion) {
    auto chosen = Dialogs::runOpenPanel(Dialogs::keyWindow(), true, false, {});
    completion(chosen.empty() ? std::nullopt : std::optional<std::vector<std::string>>(std::move(chosen)));
}

} // namespace zeb
