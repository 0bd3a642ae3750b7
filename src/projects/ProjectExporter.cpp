/*
 * Writes project archives in two forms, each starting with addHeader and ending with finish. For
 * the open project, exportProject resolves the identifiers, then on the background queue finds a
 * file for each picture, using its own file when that file shows the picture or else a copy in a
 * temporary staging folder; packStandard zips the request's texts and those files, and the staging
 * folder is removed afterwards. For a Kelvo project, exportKelvoProject checks the id, finds its
 * JSON file and folder in the load/save folder and zips both. Once one entry fails, no later entry
 * is added and finish reports that failure.
 */
#include "projects/ProjectExporter.h"

#include "core/queues/BackgroundQueue.h"
#include "core/files/ConfinedPath.h"
#include "core/Log.h"
#include "pictures/model/Image.h"
#include "projects/ProjectArchive.h"
#include "transfer/ZipWriter.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

namespace zeb {
namespace {

namespace fs = std::filesystem;
using Compression = ZipWriter::Compression;

// stat follows links, so a link to a regular file is accepted.
bool isRegularFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// lstat does not follow links, so a link to a folder is refused.
bool isPlainFolder(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Adds an entry, or keeps the first failure.
void addTo(Status& status, const std::function<Status()>& add) {
    if (status.isOk()) {
        status = add();
    }
}

// The entries every archive begins with: its kind, then its version.
Status addHeader(ZipWriter& writer, const char* mimeType) {
    // The mimetype entry comes first so a reader can tell the kind from the archive's start.
    Status status = writer.addData(ProjectArchive::mimetypeEntry, mimeType, Compression::deflated);
    if (!status.isOk()) {
        return status;
    }
    return writer.addData(ProjectArchive::versionEntry, ProjectArchive::fileVersion, Compression::stored);
}

ProjectError exportError(const std::string& description) {
    ZLOG_ERROR("Error during export: {}", description);
    return {description, GeneralError::io};
}

// Copies of pictures that have no file of their own, counted down as their completions arrive
// (on any thread), so that no queue thread blocks waiting for them.
struct StagingCopies {
    // remaining counts copies not yet reported; allCopied turns false after the first failed copy
    // and stays so.
    std::mutex mutex;
    std::size_t remaining = 0;
    bool allCopied = true;
};

} // namespace

ProjectExporter::ProjectExporter(std::shared_ptr<PictureResolver> resolver, std::string stagingRoot)
    : resolver_(std::move(resolver)), stagingRoot_(std::move(stagingRoot)) {}

// Duplicate identifiers collapse in the set. The resolver may answer on any thread, so the work
// moves to the background queue; this is captured, so the exporter must outlive completion or
// failure.
void ProjectExporter::exportProject(const ProjectExportRequest& request, const std::string& destination,
                                    Completion completion, Failure failure) {
    std::set<std::string> identifiers(request.pictureIds.begin(), request.pictureIds.end());
    resolver_->images(identifiers, [this, request, destination, completion, failure](auto pictures) {
        BackgroundQueue::shared().async([=, this] {
            collectPictureFiles(
                pictures,
                [=](std::vector<PictureFile> files, std::string stagingFolder) {
                    packStandard(request, files, destination, completion, failure);
                    // The staging folder goes only after packing has finished, whether it
                    // succeeded or failed.
                    if (!stagingFolder.empty()) {
                        std::error_code ignored;
                        fs::remove_all(stagingFolder, ignored);
                    }
                },
                failure);
        });
    });
}

// When every picture has a usable file, ready runs at once with no staging folder.
void ProjectExporter::collectPictureFiles(const std::vector<std::shared_ptr<Image>>& pictures, FilesReady ready,
                                          Failure failure) {
    std::vector<PictureFile> files;
    std::vector<std::shared_ptr<Image>> withoutFile;
    for (const auto& picture : pictures) {
        auto url = picture->url();
        // A picture shown otherwise than its file is exported as it is shown, like a retained copy.
        if (url && picture->fileShowsPicture() && isRegularFile(*url)) {
            files.push_back({ProjectArchive::pictureEntryName(picture->identifier()), *url});
        } else {
            withoutFile.push_back(picture);
        }
    }
    if (withoutFile.empty()) {
        ready(std::move(files), {});
        return;
    }
    copyIntoStaging(std::move(files), std::move(withoutFile), std::move(ready), std::move(failure));
}

void ProjectExporter::copyIntoStaging(std::vector<PictureFile> files, std::vector<std::shared_ptr<Image>> withoutFile,
                                      FilesReady ready, Failure failure) {
    std::string pattern = stagingRoot_ + "/export-XXXXXX";
    fs::create_directories(stagingRoot_);
    // g_mkdtemp_full fills in the XXXXXX inside pattern itself, so pattern becomes the real
    // folder's path.
    if (!g_mkdtemp_full(pattern.data(), 0700)) {
        failure(exportError("Cannot create a folder in " + stagingRoot_));
        return;
    }
    auto copies = std::make_shared<StagingCopies>();
    copies->remaining = withoutFile.size();
    auto collected = std::make_shared<std::vector<PictureFile>>(std::move(files));
    for (std::size_t index = 0; index < withoutFile.size(); ++index) {
        // Numbered, not named by the identifier, so that no identifier makes a name too long.
        auto path = pattern + "/" + std::to_string(index);
        auto entryName = ProjectArchive::pictureEntryName(withoutFile[index]->identifier());
        // Each callback records its file under the lock; only the last to arrive posts the rest to
        // the background queue, whatever order they come in. Example with three copies finishing
        // as 2, 0, 1: the callback of copy 1 posts. One failed copy fails the whole export and
        // removes the folder.
        withoutFile[index]->copyRetainableImage(path, [=](bool copied) {
            std::lock_guard lock(copies->mutex);
            copies->allCopied = copies->allCopied && copied;
            collected->push_back({entryName, path});
            if (--copies->remaining > 0) {
                return;
            }
            BackgroundQueue::shared().async([=] {
                if (!copies->allCopied) {
                    ZLOG_ERROR("Could not write all images");
                    std::error_code ignored;
                    fs::remove_all(pattern, ignored);
                    failure({"Could not write all images", GeneralError::io});
                    return;
                }
                ready(std::move(*collected), pattern);
            });
        });
    }
}

// Entries sorted by name give a fixed archive order whatever order the copies finished in; with no
// pictures, a placeholder keeps the pictures folder in the archive.
void ProjectExporter::packStandard(const ProjectExportRequest& request, const std::vector<PictureFile>& files,
                                   const std::string& destination, const Completion& completion,
                                   const Failure& failure) {
    // A fixed order, whatever order the pictures arrived in.
    auto sorted = files;
    std::sort(sorted.begin(), sorted.end(),
              [](const PictureFile& a, const PictureFile& b) { return a.entryName < b.entryName; });
    ZipWriter writer(destination);
    Status status = addHeader(writer, ProjectArchive::standardMimeType);
    addTo(status, [&] { return writer.addData(ProjectArchive::metadataEntry, request.metaJson, Compression::stored); });
    addTo(status,
          [&] { return writer.addData(ProjectArchive::descriptorEntry, request.projectJson, Compression::stored); });
    for (const auto& file : sorted) {
        addTo(status, [&] { return writer.addFile(file.entryName, file.path, Compression::stored); });
    }
    if (sorted.empty()) {
        addTo(status, [&] {
            return writer.addData(std::string(ProjectArchive::picturesFolder) + ProjectArchive::placeholderName, "",
                                  Compression::deflated);
        });
    }
    finish(writer, status, destination, completion, failure);
}

void ProjectExporter::exportKelvoProject(const KelvoProjectExportRequest& request, const std::string& loadSaveFolder,
                                         const std::string& destination, Completion completion, Failure failure) {
    const auto& id = request.projectId;
    // The id is checked before it is used in any path, since it names both a file and a folder.
    if (!ProjectArchive::isSafeProjectId(id)) {
        ZLOG_ERROR("Error during export: refused project id");
        failure({"The project id is not a valid name", GeneralError::inputInvalid});
        return;
    }
    // A failed resolution and a missing or wrong kind of file both end in failure, before the
    // archive is created.
    auto jsonFile = ConfinedPath::resolve(loadSaveFolder, id + ".json");
    auto folder = ConfinedPath::resolve(loadSaveFolder, id);
    if (!jsonFile || !isRegularFile(*jsonFile)) {
        failure(exportError("The project file " + id + ".json cannot be read"));
        return;
    }
    if (!folder || !isPlainFolder(*folder)) {
        failure(exportError("The project folder " + id + " cannot be read"));
        return;
    }
    ZipWriter writer(destination);
    Status status = addHeader(writer, ProjectArchive::kelvoMimeType);
    std::string projectPrefix = ProjectArchive::projectFolder;
    addTo(status, [&] { return writer.addData(ProjectArchive::projectIdEntry, id, Compression::stored); });
    addTo(status, [&] { return writer.addFile(projectPrefix + id + ".json", *jsonFile, Compression::stored); });
    addTo(status, [&] { return addFolder(writer, *folder, projectPrefix + id + "/"); });
    finish(writer, status, destination, completion, failure);
}

// The folder's files in name order, depth first; an empty folder as its placeholder. Links are
// left out: they could lead anywhere.
Status ProjectExporter::addFolder(ZipWriter& writer, const std::string& folder, const std::string& entryPrefix) {
    // Example: a folder holding "b.png" and an empty folder "a" gives prefix+"a/.DS_Store", then
    // prefix+"b.png". A folder holding only links or special files also gets a placeholder,
    // because nothing was added.
    std::error_code error;
    std::vector<fs::directory_entry> children;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        children.push_back(*it);
    }
    if (error) {
        return Error("Cannot list " + folder + ": " + error.message());
    }
    std::sort(children.begin(), children.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    bool added = false;
    for (const auto& child : children) {
        auto name = entryPrefix + child.path().filename().string();
        auto status = Status::ok();
        if (child.is_symlink(error)) {
            ZLOG_WARNING("Leaving the link {} out of the project archive", child.path().string());
            continue;
        } else if (child.is_directory(error)) {
            // Recurses with the child's name as the new prefix, and stops at the first failing
            // entry.
            status = addFolder(writer, child.path().string(), name + "/");
        } else if (child.is_regular_file(error)) {
            status = writer.addFile(name, child.path().string(), Compression::stored);
        } else {
            continue;
        }
        if (!status.isOk()) {
            return status;
        }
        added = true;
    }
    return added ? Status::ok()
                 : writer.addData(entryPrefix + ProjectArchive::placeholderName, "", Compression::deflated);
}

// A failed entry is reported without closing the writer; a close failure is reported separately;
// only after both succeed does completion get the destination.
void ProjectExporter::finish(ZipWriter& writer, Status added, const std::string& destination,
                             const Completion& completion, const Failure& failure) {
    if (!added.isOk()) {
        ZLOG_ERROR("Error when zipping project: {}", added.error().description());
        failure({added.error().description(), GeneralError::io});
        return;
    }
    if (auto closed = writer.close(); !closed.isOk()) {
        ZLOG_ERROR("Error when zipping project: {}", closed.error().description());
        failure({"Failed to close archive", GeneralError::io});
        return;
    }
    completion(destination);
}

} // namespace zeb
