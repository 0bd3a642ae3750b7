#pragma once

#include <string>
#include <vector>

namespace zeb {

class FileSystemImageSource;

// Folders dragged onto the window from a file manager join the picture library.
class FolderDrop {
public:
    // The local folders (not packages) named by a "text/uri-list" drag, in its order.
    static std::vector<std::string> acceptableFolders(const std::string& uriList);
    // Adds the folders; false when there are none or storing one failed (those stored before
    // stay, and the root-folder notification tells of them).
    static bool perform(FileSystemImageSource& source, const std::vector<std::string>& folders);
};

} // namespace zeb
