#pragma once

#include "photolibraries/LibraryReadCache.h"
#include "photolibraries/LiveDatabaseReader.h"
#include "photolibraries/ShotwellAlbum.h"
#include "photolibraries/ShotwellPhoto.h"
#include "pictures/PictureError.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zeb {

class ShotwellSchema;
struct SqlCondition;

// The queries over one Shotwell library database. Every call is one consistent read whose
// results are in memory when it returns; nothing keeps the database open in between in a way
// that could hold Shotwell up. Safe from any thread.
class ShotwellLibrary {
public:
    struct Folder {
        ShotwellAlbum album;
        std::string name;
    };

    static constexpr std::int64_t recentSeconds = 30 * 24 * 60 * 60;
    static constexpr std::size_t idPageSize = 20'000;

    explicit ShotwellLibrary(std::string databasePath);

    const std::string& databasePath() const { return reader_.path(); }
    std::optional<std::uint32_t> changeCounter() const { return reader_.changeCounter(); }

    // The smart albums that hold photos, the saved searches that can be evaluated, the events
    // and, when there are tags, the folder of tags.
    PictureResult<std::vector<Folder>> rootFolders();
    // The folders inside one: tags below a tag, or the top tags inside the folder of tags.
    PictureResult<std::vector<Folder>> subfolders(const ShotwellAlbum& album);
    // The folder itself with its name; none when it does not exist.
    PictureResult<std::optional<Folder>> folder(const ShotwellAlbum& album);
    // The photos of an album in the library, by exposure time then id.
    PictureResult<std::vector<std::int64_t>> photoIds(const ShotwellAlbum& album);
    // The photos of these ids that are in the library, in the order of `ids`.
    PictureResult<std::vector<ShotwellPhoto>> photos(const std::vector<std::int64_t>& ids);
    PictureResult<std::optional<ShotwellPhoto>> photo(std::int64_t id);

private:
    using SchemaBody = std::function<bool(DatabaseConnection&, const ShotwellSchema&, std::string& error)>;

    std::optional<PictureError> read(const SchemaBody& body);
    std::optional<PictureError> readPhotoTimes(const SqlCondition& condition,
                                               const std::optional<std::set<std::int64_t>>& only,
                                               std::vector<std::pair<std::int64_t, std::int64_t>>& timeAndId);

    LiveDatabaseReader reader_;
    LibraryReadCache<Folder> cache_;
};

} // namespace zeb
