/*
 * Builds the load/save folder path by appending the bundle's name to the Pictures directory, or
 * gives none without one.
 */
#include "server/LoadSaveFolder.h"

#include "core/AppDirectories.h"
#include "core/Bundle.h"

namespace zeb {

std::optional<std::string> loadSaveFolder() {
    auto pictures = AppDirectories::picturesDirectory();
    if (!pictures) {
        return std::nullopt;
    }
    return *pictures + "/" + Bundle::main().infoString("CFBundleName");
}

} // namespace zeb
