#pragma once

#include "projects/PictureResolver.h"
#include "projects/ProjectExporter.h"
#include "projects/ProjectImporter.h"
#include "projects/ProjectPanels.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zeb {

class ImageLibrary;
class RetainedImageSource;

// Exports and imports projects for the page: asks the user through the panels on the main
// thread, does the work on the shared background queue and answers on the main thread.
class ProjectManager {
public:
    using ExportCompletion = std::function<void(std::string archivePath)>;
    using ImportCompletion = std::function<void(ProjectImportResponse response)>;
    using Failure = std::function<void(ProjectError error)>;
    using Destination = std::function<void(std::optional<std::string> path)>;

    ProjectManager(std::shared_ptr<PictureResolver> resolver, std::shared_ptr<RetainedImageSource> store,
                   ProjectImporter::FolderSource loadSaveFolder, std::string temporaryFolder);
    // Over the picture library (its retained store included) and the load/save folder.
    static std::unique_ptr<ProjectManager> overLibrary(std::shared_ptr<ImageLibrary> library);

    // The shell's panels, set once at start-up (tests set fakes).
    void setPanels(std::shared_ptr<ProjectPanels> panels);
    bool hasPanels() const { return panels_ != nullptr; }

    // Main thread. None when cancelled or while another panel is open.
    void askForExportDestination(const std::string& title, Destination destination);
    void exportProject(const ProjectExportRequest& request, const std::string& destination,
                       ExportCompletion completion, Failure failure);
    void exportKelvoProject(const KelvoProjectExportRequest& request, const std::string& destination,
                            ExportCompletion completion, Failure failure);
    // Main thread; a cancelled panel fails with "Cancelled" and `noError`.
    void askForImportArchive(const std::string& owner, ImportCompletion completion, Failure failure);
    void importProject(const std::string& archivePath, const std::string& owner, ImportCompletion completion,
                       Failure failure);

private:
    // Runs the panel unless one is open already.
    void runPanel(const std::function<void(ProjectPanels&, ProjectPanels::Choice)>& show,
                  ProjectPanels::Choice choice);

    ProjectExporter exporter_;
    ProjectImporter importer_;
    ProjectImporter::FolderSource loadSaveFolder_;
    std::shared_ptr<ProjectPanels> panels_;
    bool panelOpen_ = false;
};

} // namespace zeb
