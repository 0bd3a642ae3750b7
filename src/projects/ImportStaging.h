#pragma once

#include <string>

namespace zeb {

// The hidden folder a Kelvo import builds its project in, beside the project's place, before
// renaming it there. Only one copy of the program runs, so a staging folder that no import of
// this run holds is what a run that ended during an import left: claiming a folder removes
// those first.
class ImportStaging {
public:
    static constexpr const char* namePrefix = ".import-";

    // Claims the staging path for the id in the load/save folder; the folder itself is made by
    // the import.
    ImportStaging(const std::string& loadSaveFolder, const std::string& id);
    // Removes what is still at the path and gives up the claim.
    ~ImportStaging();
    ImportStaging(const ImportStaging&) = delete;
    ImportStaging& operator=(const ImportStaging&) = delete;

    const std::string& path() const { return path_; }

private:
    static void removeUnclaimed(const std::string& loadSaveFolder);

    std::string path_;
};

} // namespace zeb
