/*
 * Works out what an update must download and delete by matching two file maps path by path;
 * missingSize then adds up the sizes of the files to download.
 */
#include "updates/FilemapComparison.h"

#include <map>
#include <set>

namespace zeb {

// Example: installed {a: md5 1, b: md5 2} and updated {a: md5 1, c: md5 3} give missingFiles [c]
// and pathsToDelete [b]. When an installed path appears twice, emplace keeps its first entry.
FilemapComparison FilemapComparison::compare(const RDWFilemap& installed, const RDWFilemap& updated) {
    std::map<std::string, const File*> installedByPath;
    for (const auto& file : installed.entries()) {
        installedByPath.emplace(file.path, &file);
    }
    std::set<std::string> gone;
    for (const auto& [path, file] : installedByPath) {
        gone.insert(path);
    }
    FilemapComparison comparison;
    for (const auto& file : updated.entries()) {
        auto match = installedByPath.find(file.path);
        if (match != installedByPath.end()) {
            gone.erase(file.path);
            if (match->second->md5 == file.md5) {
                continue;
            }
        }
        comparison.missingFiles.push_back(file);
    }
    // The set hands over the deletion paths sorted and free of duplicates.
    comparison.pathsToDelete.assign(gone.begin(), gone.end());
    return comparison;
}

std::int64_t FilemapComparison::missingSize() const {
    std::int64_t total = 0;
    for (const auto& file : missingFiles) {
        total += file.size;
    }
    return total;
}

} // namespace zeb
