/*
 * Claims staging paths named namePrefix plus an id in a load/save folder, using one process-wide
 * set of claimed paths guarded by claimsMutex. Building an ImportStaging first removes every
 * prefixed entry of that folder that is not claimed, then claims its own path; destroying it
 * removes the path's contents and gives up the claim. Paths are compared as whole strings, so
 * every caller must spell the folder the same way.
 */
#include "projects/ImportStaging.h"

#include "core/Log.h"

#include <filesystem>
#include <mutex>
#include <set>

namespace fs = std::filesystem;

namespace zeb {
namespace {

std::mutex claimsMutex;
std::set<std::string>& claims() {
    static std::set<std::string> paths;
    return paths;
}

} // namespace

ImportStaging::ImportStaging(const std::string& loadSaveFolder, const std::string& id)
    : path_(loadSaveFolder + "/" + namePrefix + id) {
    std::lock_guard lock(claimsMutex);
    removeUnclaimed(loadSaveFolder);
    claims().insert(path_);
}

ImportStaging::~ImportStaging() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    std::lock_guard lock(claimsMutex);
    claims().erase(path_);
}

// Runs with claimsMutex held, which is what guards claims().
void ImportStaging::removeUnclaimed(const std::string& loadSaveFolder) {
    std::error_code error;
    for (fs::directory_iterator entry(loadSaveFolder, error), end; !error && entry != end; entry.increment(error)) {
        const auto& path = entry->path();
        if (!path.filename().string().starts_with(namePrefix) || claims().count(path.string())) {
            continue;
        }
        std::error_code removal;
        fs::remove_all(path, removal);
        if (removal) {
            ZLOG_WARNING("Could not remove the unfinished import {}: {}", path.string(), removal.message());
        }
    }
}

} // namespace zeb
