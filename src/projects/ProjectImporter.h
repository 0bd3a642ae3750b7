#pragma once

#include "projects/ProjectError.h"
#include "projects/ProjectImportResponse.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace zeb {

class RetainedImageSource;
class ZipReader;

// Reads project archives entry by entry into their final places: pictures into the owner's
// context of the retained store under new identifiers, a Kelvo project into the load/save
// folder under a new id. Nothing is unpacked anywhere else.
class ProjectImporter {
public:
    using Completion = std::function<void(ProjectImportResponse response)>;
    using Failure = std::function<void(ProjectError error)>;
    using FolderSource = std::function<std::optional<std::string>()>;

    ProjectImporter(std::shared_ptr<RetainedImageSource> store, FolderSource loadSaveFolder);

    // Runs on the calling thread; exactly one of completion and failure is called once, and the
    // response they get always encodes.
    void importProject(const std::string& archivePath, const std::string& owner, const Completion& completion,
                       const Failure& failure);

    // Larger texts are refused rather than held in memory.
    static constexpr std::uint64_t largestText = 256ull << 20;

private:
    using Outcome = std::variant<ProjectImportResponse, ProjectError>;

    Outcome importArchive(const std::string& archivePath, const std::string& owner);
    Outcome importStandard(const ZipReader& reader, const std::string& owner);
    Outcome importKelvo(const ZipReader& reader);
    void importPictures(const ZipReader& reader, const std::string& owner, const std::string& context,
                        ProjectImportResponse& response);
    static Status unpackKelvoFolder(const ZipReader& reader, const std::string& prefix, const std::string& staging,
                                    const std::string& loadSaveFolder);

    std::shared_ptr<RetainedImageSource> store_;
    FolderSource loadSaveFolder_;
};

} // namespace zeb
