/*
 * Joins the exporter and the importer with the shell's file panels and the thread changes around
 * them. Each export or import wraps its completion and failure with onMain and runs the work on
 * the shared background queue, so answers arrive on the main thread. A single flag keeps panels to
 * one at a time: runPanel refuses a second panel while one is open and answers it with none. The
 * Kelvo export looks up the load/save folder on the background thread before handing it to the
 * exporter.
 */
#include "projects/ProjectManager.h"

#include "core/AppDirectories.h"
#include "core/queues/BackgroundQueue.h"
#include "core/Log.h"
#include "core/queues/MainQueue.h"
#include "pictures/retained/RetainedImageSource.h"
#include "pictures/ImageLibrary.h"
#include "projects/LibraryPictureResolver.h"
#include "server/LoadSaveFolder.h"

namespace zeb {
namespace {

// The callbacks, moved to the main thread.
template <typename Value>
std::function<void(Value)> onMain(std::function<void(Value)> callback) {
    // Each call posts a copy of the callback, together with the moved value, to the main queue, so
    // the page hears on the main thread whichever thread the importer or exporter answers on.
    return [callback = std::move(callback)](Value value) {
        MainQueue::async([callback, value = std::move(value)] { callback(value); });
    };
}

} // namespace

// The same folder source goes to the importer and is kept here for Kelvo exports, so imports and
// exports use the same place.
ProjectManager::ProjectManager(std::shared_ptr<PictureResolver> resolver, std::shared_ptr<RetainedImageSource> store,
                               ProjectImporter::FolderSource loadSaveFolder, std::string temporaryFolder)
    : exporter_(std::move(resolver), std::move(temporaryFolder)),
      importer_(std::move(store), loadSaveFolder),
      loadSaveFolder_(std::move(loadSaveFolder)) {}

std::unique_ptr<ProjectManager> ProjectManager::overLibrary(std::shared_ptr<ImageLibrary> library) {
    auto store = library->retainedImagesSource();
    // Pictures are resolved through the library, and imports go into the library's own retained
    // store.
    return std::make_unique<ProjectManager>(std::make_shared<LibraryPictureResolver>(std::move(library)),
                                            std::move(store), loadSaveFolder, AppDirectories::temporary());
}

void ProjectManager::setPanels(std::shared_ptr<ProjectPanels> panels) {
    panels_ = std::move(panels);
}

void ProjectManager::runPanel(const std::function<void(ProjectPanels&, ProjectPanels::Choice)>& show,
                              ProjectPanels::Choice choice) {
    // Both refusals answer at once with none, so every caller gets exactly one choice.
    if (!panels_ || panelOpen_) {
        ZLOG_WARNING(panels_ ? "A project panel is open already" : "No project panels are available");
        choice(std::nullopt);
        return;
    }
    panelOpen_ = true;
    // The flag is cleared before the caller's choice runs, so that choice can open another panel;
    // the lambda captures this, so the manager must outlive the open panel.
    show(*panels_, [this, choice](std::optional<std::string> path) {
        panelOpen_ = false;
        choice(std::move(path));
    });
}

void ProjectManager::askForExportDestination(const std::string& title, Destination destination) {
    runPanel([title](ProjectPanels& panels, auto choice) { panels.chooseExportDestination(title, choice); },
             std::move(destination));
}

void ProjectManager::exportProject(const ProjectExportRequest& request, const std::string& destination,
                                   ExportCompletion completion, Failure failure) {
    auto done = onMain(std::move(completion));
    auto failed = onMain(std::move(failure));
    // Request and destination are copied into the task so it does not depend on the caller's
    // references; this is captured, so the manager must outlive the queued work.
    BackgroundQueue::shared().async([this, request, destination, done, failed] {
        exporter_.exportProject(request, destination, done, failed);
    });
}

void ProjectManager::exportKelvoProject(const KelvoProjectExportRequest& request, const std::string& destination,
                                        ExportCompletion completion, Failure failure) {
    auto done = onMain(std::move(completion));
    auto failed = onMain(std::move(failure));
    BackgroundQueue::shared().async([this, request, destination, done, failed] {
        // The folder source runs on the background thread, and a missing folder fails through the
        // same main-thread wrapper as the exporter's own failures.
        auto folder = loadSaveFolder_();
        if (!folder) {
            ZLOG_ERROR("Error during export: the load/save folder cannot be determined");
            failed({"fileNotFound: the load/save folder cannot be determined", GeneralError::io});
            return;
        }
        exporter_.exportKelvoProject(request, *folder, destination, done, failed);
    });
}

void ProjectManager::askForImportArchive(const std::string& owner, ImportCompletion completion, Failure failure) {
    runPanel([](ProjectPanels& panels, auto choice) { panels.chooseImportArchive(choice); },
             [this, owner, completion, failure](std::optional<std::string> path) {
                 // A cancelled panel fails with ProjectError::cancelled(), called directly without
                 // onMain.
                 if (!path) {
                     failure(ProjectError::cancelled());
                     return;
                 }
                 // A chosen path goes through importProject, which moves the work onto the
                 // background queue.
                 importProject(*path, owner, completion, failure);
             });
}

void ProjectManager::importProject(const std::string& archivePath, const std::string& owner,
                                   ImportCompletion completion, Failure failure) {
    auto done = onMain(std::move(completion));
    auto failed = onMain(std::move(failure));
    BackgroundQueue::shared().async(
        [this, archivePath, owner, done, failed] { importer_.importProject(archivePath, owner, done, failed); });
}

} // namespace zeb
