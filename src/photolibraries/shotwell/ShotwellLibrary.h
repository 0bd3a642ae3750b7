#pragma once

#include "photolibraries/AlbumContent.h"
#include "photolibraries/ConsistentAnswers.h"
#include "photolibraries/LiveDatabaseReader.h"
#include "photolibraries/RowMemory.h"
#include "photolibraries/shotwell/ShotwellAlbum.h"
#include "photolibraries/shotwell/ShotwellPhoto.h"
#include "pictures/model/PictureError.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace zeb {

class ShotwellSchema;
struct SqlCondition;

// The queries over one Shotwell library database. Every call is one consistent read whose
// results are in memory when it returns; nothing keeps the database open in between in a way
// that could hold Shotwell up. A read that cannot be had while Shotwell writes is answered as
// the query was last read (`ConsistentAnswers`). Reads wait, so never call it on the main
// thread. Safe from any other thread.
class ShotwellLibrary {
public:
    struct Folder {
        ShotwellAlbum album;
        std::string name;
    };

    // Seconds since 1970 now; tests set their own.
    using Clock = std::function<std::int64_t()>;

    static constexpr std::int64_t recentSeconds = 30 * 24 * 60 * 60;
    static constexpr std::size_t idPageSize = 20'000;
    // Enough for the slices a page has listed lately, a few megabytes.
    static constexpr std::size_t rememberedRows = 5'000;

    explicit ShotwellLibrary(std::string databasePath, Clock clock = nullptr);

    const std::string& databasePath() const { return reader_.path(); }
    std::optional<std::uint32_t> changeCounter() const { return reader_.changeCounter(); }

    // The smart albums that hold photos, the saved searches that can be evaluated, the events
    // and, when there are tags, the folder of tags.
    PictureResult<std::vector<Folder>> rootFolders(bool fallBack = true);
    // The folders inside one: tags below a tag, or the top tags inside the folder of tags.
    PictureResult<std::vector<Folder>> subfolders(const ShotwellAlbum& album);
    // The folder itself with its name; none when it does not exist.
    PictureResult<std::optional<Folder>> folder(const ShotwellAlbum& album);
    // The photos of an album in the library, by exposure time then id; the digest stays 0.
    PictureResult<AlbumContent> albumContent(const ShotwellAlbum& album);
    // The same with the digest of what the page sees of them, read now: a failed read fails
    // rather than answering the last consistent read. For watching.
    PictureResult<AlbumContent> shownAlbumContent(const ShotwellAlbum& album);
    // The photos of these ids that are in the library, in the order of `ids`.
    PictureResult<std::vector<ShotwellPhoto>> photos(const std::vector<std::int64_t>& ids);
    PictureResult<std::optional<ShotwellPhoto>> photo(std::int64_t id);

private:
    using SchemaBody = std::function<bool(DatabaseConnection&, const ShotwellSchema&, std::string& error)>;

    struct ListedPhoto {
        std::int64_t time = 0;
        std::int64_t id = 0;
        std::uint64_t shown = 0; // digest of the row's shown values
        bool operator<(const ListedPhoto& other) const { return std::tie(time, id) < std::tie(other.time, other.id); }
    };

    std::optional<PictureError> read(const SchemaBody& body);
    std::optional<std::uint64_t> version() const;
    PictureResult<std::vector<Folder>> readRootFolders();
    PictureResult<AlbumContent> readAlbumContent(const ShotwellAlbum& album, bool shown);
    PictureResult<std::vector<ShotwellPhoto>> readPhotos(const std::vector<std::int64_t>& ids);
    std::optional<PictureError> readListedPhotos(const SqlCondition& condition,
                                                 const std::optional<std::set<std::int64_t>>& only, bool shown,
                                                 std::vector<ListedPhoto>& listed);

    LiveDatabaseReader reader_;
    Clock clock_;
    ConsistentAnswers<std::vector<Folder>> folders_{32};
    ConsistentAnswers<AlbumContent> albums_{8};
    RowMemory<ShotwellPhoto> rows_{rememberedRows};
};

} // namespace zeb
