/*
 * Presents one Shotwell album as an image folder: listing reads its subfolders and content ids
 * from the shared ShotwellLibrary and then fetches images in chunks, counting reads only the
 * content ids, and watching installs a database watcher over the album's shown content. Listing
 * and counting capture the library and album by value rather than the folder itself.
 */
#include "photolibraries/shotwell/ShotwellFolder.h"

#include "core/queues/BackgroundQueue.h"
#include "core/Log.h"
#include "photolibraries/LibraryDatabaseWatcher.h"
#include "photolibraries/shotwell/ShotwellImage.h"
#include "photolibraries/SlicedListing.h"
#include "pictures/folders/WatchController.h"

namespace zeb {

ShotwellFolder::ShotwellFolder(std::shared_ptr<ShotwellLibrary> library, ShotwellLibrary::Folder folder)
    : library_(std::move(library)), folder_(std::move(folder)) {
    // The identifier is the photo library prefix, a plus sign and the album's text, so a tag with
    // id 7 ends in "+tag:7".
    setIdentifier(identifierOf(folder_.album));
}

std::string ShotwellFolder::identifierOf(const ShotwellAlbum& album) {
    return std::string(photoLibrarySourcePrefix) + "+" + album.text();
}

void ShotwellFolder::items(ItemsCompletion completion) {
    startListing([library = library_, album = folder_.album](ItemsSlicer& slicer) { list(library, album, slicer); },
                 std::move(completion));
}

void ShotwellFolder::list(const std::shared_ptr<ShotwellLibrary>& library, const ShotwellAlbum& album,
                          ItemsSlicer& slicer) {
    // Both reads complete before anything is delivered; a failure of either fails the whole
    // listing, with the subfolders' error taking precedence when both fail.
    auto subfolders = library->subfolders(album);
    auto content = library->albumContent(album);
    if (!subfolders || !content) {
        auto failure = !subfolders ? subfolders.error() : content.error();
        ZLOG_ERROR("Cannot list {}: {}", album.text(), failure.description);
        slicer.fail(failure);
        return;
    }
    std::vector<std::shared_ptr<ImageFolder>> folders;
    for (auto& folder : *subfolders) {
        folders.push_back(std::make_shared<ShotwellFolder>(library, std::move(folder)));
    }
    // SlicedListing receives the subfolders and the content ids and calls this for chunks of ids;
    // a failed photos read returns that read's error for the chunk.
    SlicedListing::run(album.text(), std::move(folders), content->ids, [&library](const std::vector<std::int64_t>& chunk) {
        auto photos = library->photos(chunk);
        if (!photos) {
            return PictureResult<std::vector<std::shared_ptr<Image>>>(photos.error());
        }
        std::vector<std::shared_ptr<Image>> images;
        for (auto& photo : *photos) {
            images.push_back(std::make_shared<ShotwellImage>(std::move(photo)));
        }
        return PictureResult<std::vector<std::shared_ptr<Image>>>(std::move(images));
    }, slicer);
}

void ShotwellFolder::pictureCount(CountCompletion completion) {
    BackgroundQueue::shared().async([library = library_, album = folder_.album, completion = std::move(completion)] {
        auto content = library->albumContent(album);
        if (!content) {
            completion(content.error());
            return;
        }
        // The count is the number of ids albumContent reports, found without reading the photos
        // themselves.
        completion(static_cast<std::int64_t>(content->ids.size()));
    });
}

void ShotwellFolder::watch(std::function<void()> notification) {
    // The watcher digests shownAlbumContent, not albumContent; a failed read gives no digest.
    auto contentOf = [library = library_, album = folder_.album]() -> std::optional<std::uint64_t> {
        auto content = library->shownAlbumContent(album);
        return content ? std::optional<std::uint64_t>(content->digest) : std::nullopt;
    };
    // The new watcher is handed to the shared WatchController as its current watcher.
    WatchController::shared().setCurrentWatcher(
        std::make_unique<LibraryDatabaseWatcher>(library_->databasePath(), contentOf, std::move(notification)));
}

} // namespace zeb
