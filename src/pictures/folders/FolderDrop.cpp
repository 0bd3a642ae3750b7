/*
 * Turns a dropped "text/uri-list" into local folder paths and hands them to
 * FileSystemImageSource::addFolders. acceptableFolders keeps only URIs that map to a local path,
 * canonicalizes each and filters it with FolderEntries::urlIsValidFolder; perform refuses an empty
 * list before adding anything.
 */
#include "pictures/folders/FolderDrop.h"

#include "pictures/folders/FileSystemImageSource.h"
#include "pictures/folders/FolderEntries.h"

#include <glib.h>

namespace zeb {

std::vector<std::string> FolderDrop::acceptableFolders(const std::string& uriList) {
    std::vector<std::string> folders;
    gchar** uris = g_uri_list_extract_uris(uriList.c_str());
    for (gchar** uri = uris; uri && *uri; ++uri) {
        // Local files only; the path keeps the bytes the file system has.
        gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
        if (!path) {
            continue;
        }
        // Removes "." and ".." parts and repeated slashes, so one folder given in two spellings
        // yields the same string.
        gchar* standard = g_canonicalize_filename(path, nullptr);
        if (FolderEntries::urlIsValidFolder(standard)) {
            folders.emplace_back(standard);
        }
        g_free(standard);
        g_free(path);
    }
    g_strfreev(uris);
    return folders;
}

bool FolderDrop::perform(FileSystemImageSource& source, const std::vector<std::string>& folders) {
    if (folders.empty()) {
        return false;
    }
    return source.addFolders(folders, "Error storing dragged file: ", "DragDestinationView");
}

} // namespace zeb
