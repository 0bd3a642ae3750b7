#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zeb {

// The desktop's save and open panels for project archives; the shell provides them. Both run
// on the main thread and answer there, with none when the user cancelled.
class ProjectPanels {
public:
    using Choice = std::function<void(std::optional<std::string> path)>;

    virtual ~ProjectPanels() = default;
    // Proposes the title as the file name; the chosen path ends with ".prj".
    virtual void chooseExportDestination(const std::string& title, Choice choice) = 0;
    virtual void chooseImportArchive(Choice choice) = 0;
};

} // namespace zeb
