#pragma once

#include "pictures/model/PixelSize.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

class DatabaseConnection;

// What picture files' headers say, kept across starts in the cache folder so that a folder
// listed once lists again without reading its pictures. An entry belongs to one state of one
// file: its device, inode, size and modification time; a file changed since is read anew.
// The index holds at most `capacity` files, the least recently written forgotten first, and a
// damaged index is thrown away and rebuilt, never trusted. Safe from any thread.
class PictureFactsIndex {
public:
    struct Facts {
        PixelSize size;             // as shown, after the orientation
        std::optional<double> date; // the capture date: the header's, else the file's time
        bool png = false;
    };
    // One state of one file.
    struct Key {
        std::int64_t device = 0;
        std::int64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0; // nanoseconds since 1970
    };
    struct File {
        std::string path;
        std::optional<Key> key; // none: not a regular file that could be examined
    };
    // Reads the facts of the file at this position of the files asked for.
    using Reader = std::function<std::optional<Facts>(std::size_t position)>;

    static constexpr std::int64_t defaultCapacity = 200'000;

    // The index of the current profile, in its cache folder.
    static PictureFactsIndex& shared();
    // An index in the file at `path`; without one, in the current profile's cache folder.
    PictureFactsIndex(std::optional<std::string> path, std::int64_t capacity);
    ~PictureFactsIndex();
    PictureFactsIndex(const PictureFactsIndex&) = delete;
    PictureFactsIndex& operator=(const PictureFactsIndex&) = delete;

    // The key of the regular file at `path` as it is now; none for anything else.
    static std::optional<Key> keyOf(const std::string& path);
    // The facts of each file, in order: from the index where its entry is current, else from
    // `read`, called for the others on every core at once. What was read is kept; a file that
    // cannot be read or examined answers none.
    std::vector<std::optional<Facts>> factsOf(const std::vector<File>& files, const Reader& read);
    // The facts the index holds for the file as it is now, without reading it.
    std::optional<Facts> find(const std::string& path);

private:

    std::string currentPath() const;
    // Opens the database, rebuilding it when it is damaged or of another layout. Under the lock.
    bool openLocked();
    static bool isUsable(DatabaseConnection& connection, std::string& message);
    void discardLocked(const std::string& reason);
    // An entry of the index; a failing index is discarded.
    std::optional<Facts> lookupLocked(const Key& key);
    std::optional<Facts> readEntryLocked(const Key& key, std::optional<std::string>& failure);
    void storeLocked(const std::vector<std::pair<Key, Facts>>& entries);
    // Writes and trims in the open transaction; the failure when it could not.
    std::optional<std::string> writeEntriesLocked(const std::vector<std::pair<Key, Facts>>& entries);

    std::optional<std::string> fixedPath_;
    std::string path_; // of the open database, or of the last attempt
    std::int64_t capacity_;
    std::mutex mutex_;
    std::unique_ptr<DatabaseConnection> database_;
    bool unusable_ = false;
};

} // namespace zeb
