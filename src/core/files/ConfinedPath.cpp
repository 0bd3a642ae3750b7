/*
 * Confines a relative path to a root in three steps. It rejects any "..", then joins and
 * normalizes the path. It then resolves links in both the root and the result with
 * weakly_canonical and requires the resolved result to begin, component by component, with the
 * resolved root.
 */
#include "core/files/ConfinedPath.h"

#include <algorithm>
#include <filesystem>

namespace zeb {
namespace {

namespace fs = std::filesystem;

// "/a/b/" and "/a/b" name the same folder.
fs::path normalized(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    // Lexical normalization keeps a trailing slash as an empty final component, so dropping it
    // makes "/a/b/" compare as "/a/b". The root "/" itself is kept.
    return normal.has_filename() || normal == normal.root_path() ? normal : normal.parent_path();
}

bool isWithin(const fs::path& candidate, const fs::path& root) {
    fs::path normalCandidate = normalized(candidate);
    fs::path normalRoot = normalized(root);
    auto mismatch = std::mismatch(normalRoot.begin(), normalRoot.end(), normalCandidate.begin(),
                                  normalCandidate.end());
    // Comparing whole components means "/a/bc" is not within "/a/b", and a candidate shorter than
    // the root never is.
    return mismatch.first == normalRoot.end();
}

} // namespace

bool ConfinedPath::hasParentComponent(const std::string& relative) {
    for (const auto& component : fs::path(relative)) {
        if (component == "..") {
            return true;
        }
    }
    return false;
}

std::optional<std::string> ConfinedPath::resolve(const std::string& root, const std::string& relative) {
    if (hasParentComponent(relative)) {
        return std::nullopt;
    }
    fs::path joined = fs::path(root) / fs::path(relative).relative_path();
    joined = normalized(joined);
    // Links in the part that exists are followed; whatever they lead to must still be inside.
    std::error_code error;
    fs::path realRoot = fs::weakly_canonical(root, error);
    if (error) {
        return std::nullopt;
    }
    fs::path realTarget = fs::weakly_canonical(joined, error);
    if (error || !isWithin(realTarget, realRoot)) {
        return std::nullopt;
    }
    return joined.string();
}

} // namespace zeb
