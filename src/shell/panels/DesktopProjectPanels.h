#pragma once

#include "projects/ProjectPanels.h"

namespace zeb {

// The desktop's file choosers for project archives, over the application's key window. With
// ZEB_PROJECT_PANEL_FILE set, both panels answer that path at once without showing anything,
// and with it set to the empty text they answer as cancelled (for the end-to-end tests).
class DesktopProjectPanels : public ProjectPanels {
public:
    void chooseExportDestination(const std::string& title, Choice choice) override;
    void chooseImportArchive(Choice choice) override;

    // The title with every "/" removed, followed by ".prj".
    static std::string proposedName(const std::string& title);

private:
    // The switch's answer, or none when the switch is not set.
    static std::optional<std::optional<std::string>> switchedAnswer();
};

} // namespace zeb
