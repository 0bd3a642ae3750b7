/*
 * Lists, counts and watches one digiKam folder through the shared DigikamLibrary, using the
 * folder's DigikamGroup as the key. items passes the static list to startListing, capturing the
 * library and group by value, so the listing does not depend on this object. list reads subfolders
 * and album content, then lets SlicedListing feed the subfolders and pictures to the slicer.
 * pictureCount runs on the shared background queue. watch installs a LibraryDatabaseWatcher built
 * on the album content's digest.
 */
#include "photolibraries/digikam/DigikamFolder.h"

#include "core/queues/BackgroundQueue.h"
#include "core/Log.h"
#include "photolibraries/digikam/DigikamImage.h"
#include "photolibraries/LibraryDatabaseWatcher.h"
#include "photolibraries/SlicedListing.h"
#include "pictures/folders/WatchController.h"

namespace zeb {

DigikamFolder::DigikamFolder(std::shared_ptr<DigikamLibrary> library, DigikamLibrary::Folder folder)
    : library_(std::move(library)), folder_(std::move(folder)) {
    setIdentifier(identifierOf(folder_.group));
}

std::string DigikamFolder::identifierOf(const DigikamGroup& group) {
    // For an album with id 12 the identifier is the library prefix, "+", the digiKam source
    // identifier, "+" and "album:12".
    return std::string(mediaLibrarySourcePrefix) + "+" + std::string(digikamSourceIdentifier) + "+" + group.text();
}

std::optional<DigikamGroup> DigikamFolder::groupOf(std::string_view identifier) {
    auto prefix = std::string(mediaLibrarySourcePrefix) + "+" + std::string(digikamSourceIdentifier) + "+";
    // This is the inverse of identifierOf; anything without that exact prefix, or with a remainder
    // DigikamGroup cannot parse, yields none.
    if (identifier.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    return DigikamGroup::parse(identifier.substr(prefix.size()));
}

void DigikamFolder::items(ItemsCompletion completion) {
    startListing([library = library_, group = folder_.group](ItemsSlicer& slicer) { list(library, group, slicer); },
                 std::move(completion));
}

void DigikamFolder::list(const std::shared_ptr<DigikamLibrary>& library, const DigikamGroup& group,
                         ItemsSlicer& slicer) {
    auto subfolders = library->subfolders(group);
    auto content = library->albumContent(group);
    // Either failure ends the listing before any entry is given; a subfolder error is the one
    // reported when both fail.
    if (!subfolders || !content) {
        auto failure = !subfolders ? subfolders.error() : content.error();
        ZLOG_ERROR("Cannot list {}: {}", group.text(), failure.description);
        slicer.fail(failure);
        return;
    }
    std::vector<std::shared_ptr<ImageFolder>> folders;
    for (auto& folder : *subfolders) {
        folders.push_back(std::make_shared<DigikamFolder>(library, std::move(folder)));
    }
    // The library is captured by reference here because SlicedListing::run calls the fetch only
    // before it returns.
    SlicedListing::run(group.text(), std::move(folders), content->ids, [&library](const std::vector<std::int64_t>& chunk) {
        auto pictures = library->pictures(chunk);
        if (!pictures) {
            return PictureResult<std::vector<std::shared_ptr<Image>>>(pictures.error());
        }
        std::vector<std::shared_ptr<Image>> images;
        for (auto& picture : *pictures) {
            images.push_back(std::make_shared<DigikamImage>(std::move(picture)));
        }
        return PictureResult<std::vector<std::shared_ptr<Image>>>(std::move(images));
    }, slicer);
}

void DigikamFolder::pictureCount(CountCompletion completion) {
    BackgroundQueue::shared().async([library = library_, group = folder_.group, completion = std::move(completion)] {
        auto content = library->albumContent(group);
        if (!content) {
            completion(content.error());
            return;
        }
        // The count is the number of content ids, the same ids a listing would fetch.
        completion(static_cast<std::int64_t>(content->ids.size()));
    });
}

void DigikamFolder::watch(std::function<void()> notification) {
    auto contentOf = [library = library_, group = folder_.group]() -> std::optional<std::uint64_t> {
        // The digest of the album's content, or none when the read fails.
        auto content = library->albumContent(group, false);
        return content ? std::optional<std::uint64_t>(content->digest) : std::nullopt;
    };
    WatchController::shared().setCurrentWatcher(
        std::make_unique<LibraryDatabaseWatcher>(library_->databasePath(), contentOf, std::move(notification)));
}

} // namespace zeb
