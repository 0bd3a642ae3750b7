#pragma once

#include "pictures/bookmarks/FolderBookmark.h"
#include "pictures/bookmarks/MountTable.h"
#include "pictures/model/PictureError.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// The folders the user added, one bookmark file each in "Bookmarks" of the application-support
// folder (<name>.bkmrk); removed ones move to "Bookmarks/deleted" and still resolve. Names
// beginning with "." are temporary and never listed. Safe from any thread.
class BookmarkAccess {
public:
    static constexpr const char* fileExtension = "bkmrk";

    static BookmarkAccess& shared();
    explicit BookmarkAccess(std::shared_ptr<MountTable> mounts);

    // Tests put a mount table of their own in place.
    void setMountTable(std::shared_ptr<MountTable> mounts);
    std::shared_ptr<MountTable> mountTable() const;

    std::vector<std::string> bookmarkNames() const;
    // The name the folder is bookmarked under: an existing bookmark of it, else `name`.
    PictureResult<std::string> saveBookmark(const std::string& folder, const std::string& name);
    PictureResult<std::optional<std::string>> resolveBookmark(const std::string& name);
    std::optional<PictureError> deleteBookmarkWithName(const std::string& name, bool permanently);
    PictureResult<std::string> securityScopedURL(const std::string& folder);
    PictureResult<std::optional<std::string>> existingBookmarkName(const std::string& folder);
    // None for a name that is not one plain file name, and when the file must exist and is not there.
    std::optional<std::string> bookmarkFileURL(const std::string& name, bool mustExist) const;
    std::optional<std::string> deletedBookmarkFileURL(const std::string& name, bool mustExist) const;

    static bool isValidName(const std::string& name);

private:
    struct Resolved {
        std::string location;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };
    std::optional<std::string> cachedLocation(const std::string& file);
    void cache(const std::string& file, const std::string& location);
    // Whether the bookmark was searched for in vain since the last change of the mount table
    // and its folder is still not where it was: searching again would find nothing new.
    bool searchedInVain(const std::string& file, std::uint64_t generation, const std::string& path);

    mutable std::mutex mutex_;
    std::shared_ptr<MountTable> mounts_;
    // By bookmark file, so that profiles of different tests never share an entry.
    std::map<std::string, Resolved> bookmarksCache_;
    // The mount table's generation of each bookmark's last search in vain.
    std::map<std::string, std::uint64_t> vainSearches_;
};

} // namespace zeb
