#pragma once

#include "photolibraries/AlbumContent.h"
#include "photolibraries/ConsistentAnswers.h"
#include "photolibraries/digikam/DigikamGroup.h"
#include "photolibraries/LiveDatabaseReader.h"
#include "photolibraries/RowMemory.h"
#include "photolibraries/VolumeLocator.h"
#include "pictures/model/PictureError.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// The queries over one digiKam library database (digikam4.db). Every call is one consistent
// read whose results are in memory when it returns; a read that cannot be had while digiKam
// writes is answered as the query was last read (`ConsistentAnswers`). Reads wait, so never
// call it on the main thread. Safe from any other thread.
class DigikamLibrary {
public:
    struct Folder {
        DigikamGroup group;
        std::string name;
    };
    struct Picture {
        std::int64_t id = 0;
        std::string path;
        bool raw = false; // a camera raw file, as digiKam recognised it
    };

    static constexpr int oldestKnownVersion = 5;
    static constexpr int newestKnownVersion = 20;
    static constexpr const char* internalTagsName = "_Digikam_Internal_Tags_";

    DigikamLibrary(std::string databasePath, std::shared_ptr<const VolumeLocator> volumes);

    const std::string& databasePath() const { return reader_.path(); }

    // The album roots whose location is there, then, when there are tags, the folder of tags.
    PictureResult<std::vector<Folder>> rootFolders(bool fallBack = true);
    PictureResult<std::vector<Folder>> subfolders(const DigikamGroup& group);
    PictureResult<std::optional<Folder>> folder(const DigikamGroup& group);
    // Images (not other media) that digiKam shows, of an album, a root's top album or a tag,
    // by name. Without `fallBack`, a failed read fails rather than answering the last one.
    PictureResult<AlbumContent> albumContent(const DigikamGroup& group, bool fallBack = true);
    PictureResult<std::vector<Picture>> pictures(const std::vector<std::int64_t>& ids);
    PictureResult<std::optional<Picture>> picture(std::int64_t id);

    // The folder an album root's identifier names: "volumeid:?uuid=…" (+ its specific path),
    // "volumeid:?path=…" or "networkshareid:?mountpath=…"; none when it cannot be resolved.
    static std::optional<std::string> rootLocation(const std::string& identifier, const std::string& specificPath,
                                                   const VolumeLocator& volumes);

private:
    struct Root {
        std::int64_t id = 0;
        std::string name;
        std::string location;
    };
    using Body = std::function<bool(DatabaseConnection&, std::string& error)>;

    std::optional<PictureError> read(const Body& body);
    std::optional<std::uint64_t> version() const;
    bool readRoots(DatabaseConnection& connection, std::map<std::int64_t, Root>& roots, std::string& error) const;
    PictureResult<std::vector<Folder>> readRootFolders();
    PictureResult<std::vector<Folder>> readSubfolders(const DigikamGroup& group);
    PictureResult<std::vector<Folder>> readFolder(const DigikamGroup& group);
    PictureResult<AlbumContent> readAlbumContent(const DigikamGroup& group);
    PictureResult<std::vector<Picture>> readPictures(const std::vector<std::int64_t>& ids);

    // Enough for the slices a page has listed lately.
    static constexpr std::size_t rememberedRows = 5'000;

    LiveDatabaseReader reader_;
    std::shared_ptr<const VolumeLocator> volumes_;
    ConsistentAnswers<std::vector<Folder>> folders_{32};
    ConsistentAnswers<AlbumContent> albums_{8};
    RowMemory<Picture> rows_{rememberedRows};
};

} // namespace zeb
