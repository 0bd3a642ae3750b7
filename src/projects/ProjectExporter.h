#pragma once

#include "projects/KelvoProjectExportRequest.h"
#include "projects/PictureResolver.h"
#include "projects/ProjectError.h"
#include "projects/ProjectExportRequest.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zeb {

class ZipWriter;

// Writes project archives straight from their sources: texts and placeholders from memory,
// files read by the zip library as the archive is written, entries in a fixed order. The
// archive replaces the destination only once it is complete.
class ProjectExporter {
public:
    using Completion = std::function<void(std::string archivePath)>;
    using Failure = std::function<void(ProjectError error)>;

    // `stagingRoot`: where pictures without a file of their own are copied for the time of
    // one export, each export in a fresh private folder.
    ProjectExporter(std::shared_ptr<PictureResolver> resolver, std::string stagingRoot);

    // Exactly one of completion and failure is called once, on a background thread.
    void exportProject(const ProjectExportRequest& request, const std::string& destination, Completion completion,
                       Failure failure);
    // Runs on the calling thread.
    void exportKelvoProject(const KelvoProjectExportRequest& request, const std::string& loadSaveFolder,
                            const std::string& destination, Completion completion, Failure failure);

private:
    struct PictureFile {
        std::string entryName;
        std::string path;
    };
    using FilesReady = std::function<void(std::vector<PictureFile> files, std::string stagingFolder)>;

    void collectPictureFiles(const std::vector<std::shared_ptr<Image>>& pictures, FilesReady ready, Failure failure);
    void copyIntoStaging(std::vector<PictureFile> files, std::vector<std::shared_ptr<Image>> withoutFile,
                         FilesReady ready, Failure failure);
    static void packStandard(const ProjectExportRequest& request, const std::vector<PictureFile>& files,
                             const std::string& destination, const Completion& completion, const Failure& failure);
    static Status addFolder(ZipWriter& writer, const std::string& folder, const std::string& entryPrefix);
    static void finish(ZipWriter& writer, Status added, const std::string& destination, const Completion& completion,
                       const Failure& failure);

    std::shared_ptr<PictureResolver> resolver_;
    std::string stagingRoot_;
};

} // namespace zeb
