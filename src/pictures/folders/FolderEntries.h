#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zeb {

// Which entries of a folder count for the picture library: visible pictures of a readable type
// and visible folders that are not packages. Safe from any thread.
class FolderEntries {
public:
    enum class Kind { none, picture, folder };

    // Calls `visit` with the name and the directory-entry type (DT_…) of each visible direct
    // entry, in the folder's order, until it answers false. False when the folder cannot be
    // read (logged).
    static bool forEach(const std::string& folder,
                        const std::function<bool(const std::string& name, unsigned char type)>& visit);
    // What the entry `name` of `folder` is to the library; none when it vanished. A known
    // entry type (a plain file or folder) spares reading the entry's attributes.
    static Kind kindOf(const std::string& folder, const std::string& name, unsigned char type);
    // A directory that is not a package (a folder other systems show as one file).
    static bool urlIsValidFolder(const std::string& path);
    // The MIME type told by the file name; the picture types we read are in the allow-list.
    static std::string typeOfName(const std::string& name);
    static bool isReadableType(const std::string& type);
    // Whether at least one entry counts; stops at the first.
    static bool holdsAnything(const std::string& folder);
    static std::int64_t countOfEntries(const std::string& folder);
};

} // namespace zeb
