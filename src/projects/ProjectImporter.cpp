/*
 * Opens a zip archive, checks its version and mimetype markers, and then takes one of two import
 * paths. The standard path reads the descriptor and metadata texts and checks that the whole
 * pictures folder fits on the disk. It then extracts each picture straight into the owner's
 * context of the retained store under a fresh UUID and records each old id with its new one. The
 * Kelvo path rewrites the project id throughout its JSON, unpacks the project folder into a hidden
 * staging folder, renames that folder into place and writes the JSON last. importProject finally
 * test-encodes the response, so the page only gets a response that encodes.
 */
#include "projects/ProjectImporter.h"

#include "core/files/ConfinedPath.h"
#include "core/files/FileContents.h"
#include "core/files/Hashing.h"
#include "core/Log.h"
#include "pictures/model/ImageItemsResponse.h"
#include "pictures/retained/RetainedImage.h"
#include "pictures/retained/RetainedImageSource.h"
#include "projects/ImportStaging.h"
#include "projects/ProjectArchive.h"
#include "transfer/ZipReader.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace zeb {
namespace {

namespace fs = std::filesystem;

// Upper bound passed to read for the short marker entries (version, mimetype and project id); a
// larger entry makes the read fail instead of being loaded.
constexpr std::uint64_t kLargestMarker = 1024;

// Logs the description before wrapping it; the code defaults to io, and callers pass inputInvalid
// only for rejected names.
ProjectError importError(const std::string& description, GeneralError code = GeneralError::io) {
    ZLOG_ERROR("Error importing project: {}", description);
    return {description, code};
}

// Passes the explicit length, so the whole string is checked and not just the part before a NUL
// byte; GLib treats a NUL inside that length as invalid.
bool isUTF8(const std::string& text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// Each byte is cast to unsigned char first, because std::tolower is undefined for negative char
// values.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The archive's name without its extension, made valid text: file names need not be UTF-8.
std::string titleOf(const std::string& archivePath) {
    // stem drops only the last extension, so "a.tar.zip" gives "a.tar".
    auto stem = fs::path(archivePath).stem().string();
    // Invalid byte sequences are replaced instead of rejected, so the file name never fails an
    // import; the GLib copy is freed once it has been copied into the std::string.
    gchar* valid = g_utf8_make_valid(stem.data(), static_cast<gssize>(stem.size()));
    std::string title = valid;
    g_free(valid);
    return title;
}

// The entries below a folder of the archive, by their names relative to it.
std::vector<const ZipReader::Entry*> entriesBelow(const ZipReader& reader, const std::string& prefix) {
    std::vector<const ZipReader::Entry*> found;
    for (const auto& entry : reader.entries()) {
        // The strict size test leaves out the folder entry itself, whose name equals the prefix;
        // with prefix "p/", the names "p/a" and "p/x/b" match but "p/" does not.
        if (entry.name.size() > prefix.size() && entry.name.starts_with(prefix)) {
            found.push_back(&entry);
        }
    }
    return found;
}

// Adds up the sizes the entries report, so the disk room can be checked before anything is
// extracted.
std::uint64_t totalSize(const std::vector<const ZipReader::Entry*>& entries) {
    std::uint64_t total = 0;
    for (const auto* entry : entries) {
        total += entry->size;
    }
    return total;
}

} // namespace

ProjectImporter::ProjectImporter(std::shared_ptr<RetainedImageSource> store, FolderSource loadSaveFolder)
    : store_(std::move(store)), loadSaveFolder_(std::move(loadSaveFolder)) {}

void ProjectImporter::importProject(const std::string& archivePath, const std::string& owner,
                                    const Completion& completion, const Failure& failure) {
    auto outcome = importArchive(archivePath, owner);
    if (auto* error = std::get_if<ProjectError>(&outcome)) {
        failure(*error);
        return;
    }
    auto& response = std::get<ProjectImportResponse>(outcome);
    // The encoded text is thrown away; encoding here proves that encodeValue will succeed later,
    // so text that is not UTF-8 goes to failure instead of reaching the page.
    try {
        (void)encodeValue(response);
    } catch (const nlohmann::json::exception& error) {
        failure(importError(std::string("The project cannot be handed to the page: ") + error.what()));
        return;
    }
    completion(std::move(response));
}

ProjectImporter::Outcome ProjectImporter::importArchive(const std::string& archivePath, const std::string& owner) {
    // The open error is only logged, and the caller gets the generic "Unzip error".
    auto reader = ZipReader::open(archivePath);
    if (!reader) {
        ZLOG_WARNING("Cannot unzip {}: {}", archivePath, reader.error().description());
        return ProjectError{"Unzip error", GeneralError::io};
    }
    auto version = (*reader)->read(ProjectArchive::versionEntry, kLargestMarker);
    if (!version) {
        return importError(version.error().description());
    }
    // Both markers are compared after trimming; a version mismatch is returned unlogged and with
    // versionMismatch instead of io.
    if (auto trimmed = ProjectArchive::trimmed(*version); trimmed != ProjectArchive::fileVersion) {
        return ProjectError{"Version mismatch: " + trimmed, GeneralError::versionMismatch};
    }
    auto mimeType = (*reader)->read(ProjectArchive::mimetypeEntry, kLargestMarker);
    if (!mimeType) {
        return importError(mimeType.error().description());
    }
    auto kind = ProjectArchive::trimmed(*mimeType);
    // Chooses the path by the trimmed mimetype, and any other value fails as "unknownMimeType";
    // only the standard path uses owner.
    Outcome outcome = kind == ProjectArchive::standardMimeType ? importStandard(**reader, owner)
                      : kind == ProjectArchive::kelvoMimeType  ? importKelvo(**reader)
                                                               : importError("unknownMimeType");
    // On success the title is set from the archive's file name for both kinds of import.
    if (auto* response = std::get_if<ProjectImportResponse>(&outcome)) {
        response->title = titleOf(archivePath);
    }
    return outcome;
}

ProjectImporter::Outcome ProjectImporter::importStandard(const ZipReader& reader, const std::string& owner) {
    // The owner is checked before the store is asked for its context folder, which is both the
    // destination of the pictures and the disk the budget is measured on.
    if (!RetainedImageSource::isValidContext(owner)) {
        return importError("The owner is not a valid context name", GeneralError::inputInvalid);
    }
    auto context = store_->contextURL(owner);
    if (!context) {
        return importError(context.error().description);
    }
    ProjectImportResponse response;
    // The loop writes through pointers into the response's fields; if either entry is missing,
    // larger than largestText or not UTF-8, the import stops before any picture is touched.
    for (auto [entry, text] : {std::pair{ProjectArchive::descriptorEntry, &response.projectJson},
                               std::pair{ProjectArchive::metadataEntry, &response.metaJson}}) {
        auto read = reader.read(entry, largestText);
        if (!read) {
            return importError(read.error().description());
        }
        if (!isUTF8(*read)) {
            return importError(std::string(entry) + " is not UTF-8 text");
        }
        *text = std::move(*read);
    }
    auto pictures = entriesBelow(reader, ProjectArchive::picturesFolder);
    // The whole pictures folder must fit at once, entries that importPictures later skips
    // included; if it does not, nothing is extracted.
    if (!UnpackBudget(*context, ZipReader::defaultSizeLimit).fits(totalSize(pictures))) {
        return importError("The pictures do not fit on the disk");
    }
    // Failures of single pictures are only logged, so the import still succeeds with the pictures
    // that were extracted.
    importPictures(reader, owner, *context, response);
    return response;
}

void ProjectImporter::importPictures(const ZipReader& reader, const std::string& owner, const std::string& context,
                                     ProjectImportResponse& response) {
    // A new budget for the extraction itself, passed to every extract below.
    UnpackBudget budget(context, ZipReader::defaultSizeLimit);
    for (const auto* entry : entriesBelow(reader, ProjectArchive::picturesFolder)) {
        // Strips the folder prefix: with prefix P, the entry P + "x/y" becomes "x/y", which the
        // next test skips.
        std::string fileName = entry->name.substr(std::string(ProjectArchive::picturesFolder).size());
        // Only the folder's own visible files, as a listing of it would show them.
        if (fileName.find('/') != std::string::npos || fileName.starts_with('.')) {
            continue;
        }
        // The id map is keyed by this identifier and must encode, so a picture whose identifier is
        // not UTF-8 is skipped instead of failing the import.
        auto archiveId = ProjectArchive::identifierOfPictureFile(fileName);
        if (!isUTF8(archiveId)) {
            ZLOG_ERROR("Error importing image: its identifier is not UTF-8 text");
            continue;
        }
        // Each picture gets a new id instead of its archive identifier; pictureIdMap records the
        // pair so the page can rewrite its references.
        auto newId = newUUID();
        auto target = store_->fileForNewImage(newId, owner);
        // A target that cannot be created becomes a failed Status, so both kinds of failure take
        // the same logging path.
        auto status = target ? reader.extract(*entry, *target, budget) : Status(Error(target.error().description));
        if (!status.isOk()) {
            ZLOG_ERROR("Error importing image {}: {}", archiveId, status.error().description());
            continue;
        }
        // Recorded only after a successful extract, so the map and pictureItems describe only
        // pictures that were written.
        response.pictureIdMap[archiveId] = newId;
        response.pictureItems.push_back(jsonOfPicture(*store_->adoptNewImage(newId, owner)));
    }
}

ProjectImporter::Outcome ProjectImporter::importKelvo(const ZipReader& reader) {
    // The folder is asked for on each import, not at construction.
    auto folder = loadSaveFolder_();
    if (!folder) {
        return importError("fileNotFound: the load/save folder cannot be determined");
    }
    auto oldIdText = reader.read(ProjectArchive::projectIdEntry, kLargestMarker);
    if (!oldIdText) {
        return importError(oldIdText.error().description());
    }
    auto oldId = ProjectArchive::trimmed(*oldIdText);
    // The id is checked before it is used to build entry names and search the JSON.
    if (!ProjectArchive::isSafeProjectId(oldId)) {
        return importError("The project id is not a valid name", GeneralError::inputInvalid);
    }
    auto json = reader.read(ProjectArchive::projectFolder + oldId + ".json", largestText);
    if (!json) {
        return importError(json.error().description());
    }
    // The lowercased new UUID names both the project folder and its JSON file.
    auto newId = lowercased(newUUID());
    auto replaced = ProjectArchive::replacingAll(*json, oldId, newId);
    // Replacing the id as text is refused only when it breaks JSON that parsed before; JSON that
    // did not parse is written with the replacement anyway.
    if (nlohmann::json::accept(*json) && !nlohmann::json::accept(replaced)) {
        return importError("Replacing the project id would damage the project's JSON");
    }
    std::error_code error;
    // create_directories reports no error when the folder already exists.
    fs::create_directories(*folder, error);
    if (error) {
        return importError("Cannot create " + *folder + ": " + error.message());
    }
    // Staged in a hidden folder beside its place and renamed into it; the JSON, which makes the
    // project visible to the editor, is written last.
    ImportStaging staging(*folder, newId);
    auto finalFolder = *folder + "/" + newId;
    auto status = unpackKelvoFolder(reader, ProjectArchive::projectFolder + oldId + "/", staging.path(), *folder);
    // The rename is tried only after a complete unpack, and a failed rename becomes the import's
    // error.
    if (status.isOk() && std::rename(staging.path().c_str(), finalFolder.c_str()) != 0) {
        status = Error("Cannot move the project into " + finalFolder);
    }
    std::string writeError;
    // If writing the JSON fails, the renamed folder is removed, so no project folder is left
    // without its JSON.
    if (status.isOk() && !FileContents::writeAtomically(*folder + "/" + newId + ".json", replaced, &writeError)) {
        fs::remove_all(finalFolder, error);
        status = Error(writeError);
    }
    if (!status.isOk()) {
        return importError(status.error().description());
    }
    // A Kelvo import returns only its type and the title set by importArchive; the project itself
    // stays in the load/save folder.
    ProjectImportResponse response;
    response.projectType = "kelvo";
    return response;
}

Status ProjectImporter::unpackKelvoFolder(const ZipReader& reader, const std::string& prefix,
                                          const std::string& staging, const std::string& loadSaveFolder) {
    // With prefix "<projectFolder><oldId>/", an entry named prefix + "a/b" is written to "a/b"
    // below staging.
    auto entries = entriesBelow(reader, prefix);
    if (entries.empty()) {
        return Error("The archive has no project folder");
    }
    // The budget is measured on the load/save folder, where the staged project ends up.
    UnpackBudget budget(loadSaveFolder, ZipReader::defaultSizeLimit);
    if (!budget.fits(totalSize(entries))) {
        return Error("The project does not fit on the disk");
    }
    // Unlike create_directories, mkdir fails if staging already exists, so the unpack never writes
    // into a folder it did not create; mode 0700 keeps it private while staged.
    if (::mkdir(staging.c_str(), 0700) != 0) {
        return Error("Cannot create " + staging);
    }
    for (const auto* entry : entries) {
        auto relative = entry->name.substr(prefix.size());
        // resolve refuses relative names that would land outside staging, and the whole unpack
        // then fails.
        auto target = ConfinedPath::resolve(staging, relative);
        if (!target) {
            return Error("Entry leaves the project folder: " + entry->name);
        }
        fs::path path(*target);
        // A zero-size entry named placeholderName only makes its folder exist; no file is written
        // for it.
        bool placeholder = path.filename() == ProjectArchive::placeholderName && entry->size == 0;
        std::error_code error;
        // A folder entry creates its own path and a file creates its parent, so files whose folder
        // has no entry of its own still get that folder.
        fs::create_directories(entry->isFolder() ? path : path.parent_path(), error);
        if (error) {
            return Error("Cannot create a folder for " + *target + ": " + error.message());
        }
        if (!entry->isFolder() && !placeholder) {
            if (auto status = reader.extract(*entry, *target, budget); !status.isOk()) {
                return status;
            }
        }
    }
    return Status::ok();
}

} // namespace zeb
