#include "WebAppFolder.h"

#include <algorithm>
#include <chrono>

namespace zeb {
namespace {

namespace fs = std::filesystem;

bool isHidden(const fs::path& relative) {
    return std::any_of(relative.begin(), relative.end(),
                       [](const fs::path& part) { return part.string().starts_with("."); });
}

std::int64_t modificationTime(const fs::path& path) {
    auto time = std::chrono::file_clock::to_sys(fs::last_write_time(path));
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// Whether a link, followed to its end, names something inside the folder. A dangling link
// leads nowhere and is left out like any other non-file.
bool leadsInto(const fs::path& link, const fs::path& realFolder) {
    std::error_code error;
    auto target = fs::canonical(link, error);
    if (error) {
        return true;
    }
    auto relative = target.lexically_relative(realFolder);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

Result<std::vector<WebAppFolder::Entry>> WebAppFolder::visibleFiles(const fs::path& folder) {
    std::vector<Entry> entries;
    std::error_code error;
    auto realFolder = fs::canonical(folder, error);
    if (error) {
        return Error("cannot read " + folder.string() + ": " + error.message());
    }
    for (fs::recursive_directory_iterator walk(folder, error), end; !error && walk != end; walk.increment(error)) {
        auto relative = walk->path().lexically_relative(folder);
        std::error_code entryError;
        if (isHidden(relative)) {
            if (walk->is_directory(entryError)) {
                walk.disable_recursion_pending();
            }
            continue;
        }
        if (walk->is_symlink(entryError) && !leadsInto(walk->path(), realFolder)) {
            return Error("a link leads out of " + folder.string() + ": " + relative.generic_string());
        }
        if (!walk->is_regular_file(entryError) || walk->file_size(entryError) == 0 || entryError) {
            continue;
        }
        entries.push_back({walk->path(), relative.generic_string(), modificationTime(walk->path())});
    }
    if (error) {
        return Error("cannot read " + folder.string() + ": " + error.message());
    }
    return entries;
}

} // namespace zeb
