// Project archives the user opens: the import from archive to files, with the pictures going
// to a retained store and Kelvo projects to the load/save folder.
#include "FuzzProfile.h"

#include "pictures/retained/RetainedImageSource.h"
#include "projects/ProjectImporter.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& profile = zeb::fuzz::FuzzProfile::shared();
    auto archive = profile.writeFile("archive.zip", std::string(reinterpret_cast<const char*>(data), size));
    auto store = std::make_shared<zeb::RetainedImageSource>(profile.folder("retained"));
    auto loadSave = profile.folder("load-save");
    zeb::ProjectImporter importer(store, [loadSave] { return std::optional<std::string>(loadSave); });
    importer.importProject(archive, "fuzz", [](zeb::ProjectImportResponse) {}, [](zeb::ProjectError) {});
    // What an input imported does not stay to slow the next ones down.
    std::error_code ignored;
    std::filesystem::remove_all(profile.root() + "/retained", ignored);
    std::filesystem::remove_all(loadSave, ignored);
    return 0;
}
