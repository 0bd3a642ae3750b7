/*
 * Answers the picture-source calls for a digiKam library by handing each query to the shared
 * DigikamLibrary off the main thread and passing its result to the completion. A source made by
 * `unavailable` has no library, only a reason, and each query then completes at once on the
 * calling thread with an error. Identifiers are parsed before any work is queued, so a malformed
 * one never reaches the database. `watchRootItems` installs a database watcher that digests the
 * root folders and posts a notification when the digest changes.
 */
#include "photolibraries/digikam/DigikamImageSource.h"

#include "photolibraries/digikam/DigikamFolder.h"
#include "photolibraries/digikam/DigikamImage.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "photolibraries/LibraryDatabaseWatcher.h"
#include "photolibraries/LibraryRootFolders.h"
#include "photolibraries/OffMainThread.h"

namespace zeb {
namespace {

// Every lookup that finds nothing, whether the identifier is malformed, the source unavailable or
// the item gone, answers pictureNotExists with the identifier in its description.
PictureError notExists(const std::string& identifier) {
    return PictureError{GeneralError::pictureNotExists, "no digiKam item " + identifier};
}

} // namespace

DigikamImageSource::DigikamImageSource(std::string databasePath, std::shared_ptr<const VolumeLocator> volumes)
    : library_(std::make_shared<DigikamLibrary>(std::move(databasePath), std::move(volumes))) {}

std::shared_ptr<DigikamImageSource> DigikamImageSource::unavailable(std::string reason) {
    // The private default constructor leaves library_ null, which is what makes watchRootItems do
    // nothing for such a source.
    std::shared_ptr<DigikamImageSource> source(new DigikamImageSource());
    source->unavailableReason_ = std::move(reason);
    return source;
}

DigikamImageSource::~DigikamImageSource() = default;

void DigikamImageSource::rootItems(RootItemsCompletion completion) {
    if (unavailableReason_) {
        completion(PictureError{GeneralError::io, *unavailableReason_});
        return;
    }
    // The library's shared pointer is captured rather than this, so the queued read keeps the
    // library alive even if the source is destroyed first.
    offMainThread([library = library_, completion = std::move(completion)] {
        answerRootFolders<DigikamFolder>(library, completion);
    });
}

void DigikamImageSource::imageForIdentifier(const std::string& identifier, ImageCompletion completion) {
    auto parts = DigikamImage::parseIdentifier(identifier);
    if (unavailableReason_ || !parts) {
        completion(notExists(identifier));
        return;
    }
    // Only the numeric image id goes to the database; the whole identifier is kept to compare with
    // the one rebuilt from the current file.
    offMainThread([library = library_, identifier, id = parts->id, completion = std::move(completion)] {
        auto picture = library->picture(id);
        if (!picture) {
            completion(picture.error());
            return;
        }
        // The file must still be the one the identifier named: same size and modification time.
        auto image = *picture ? std::make_shared<DigikamImage>(std::move(**picture)) : nullptr;
        // A missing row yields no image, and a row whose rebuilt identifier differs, say because
        // the file grew from 2048 to 4096 bytes, is answered as gone too.
        if (!image || image->identifier() != identifier) {
            completion(notExists(identifier));
            return;
        }
        completion(std::shared_ptr<Image>(image));
    });
}

void DigikamImageSource::folderForIdentifier(const std::string& identifier, FolderCompletion completion) {
    auto group = DigikamFolder::groupOf(identifier);
    if (unavailableReason_ || !group) {
        completion(notExists(identifier));
        return;
    }
    offMainThread([library = library_, identifier, group = *group, completion = std::move(completion)] {
        answerFolder<DigikamFolder>(library, library->folder(group), notExists(identifier), completion);
    });
}

void DigikamImageSource::watchRootItems() {
    if (!library_) {
        return;
    }
    // rootFolders(false) makes a failed read return no value here instead of the last remembered
    // list, so a stale answer is never digested.
    auto contentOf = [library = library_]() -> std::optional<std::uint64_t> {
        auto folders = library->rootFolders(false);
        if (!folders) {
            return std::nullopt;
        }
        // Each root contributes its group text and name, so renaming, adding or removing a root,
        // or the Tags folder appearing, changes the digest.
        return digestOfFolders(*folders,
                               [](const DigikamLibrary::Folder& folder) { return folder.group.text() + "=" + folder.name; });
    };
    // Assigning replaces and destroys any earlier root watcher; the notification is posted with
    // the media library source prefix as its object.
    rootWatcher_ = std::make_unique<LibraryDatabaseWatcher>(library_->databasePath(), contentOf, [] {
        NotificationCenter::defaultCenter().post(notification_names::imageLibraryRootItemsDidChange,
                                                 std::string(mediaLibrarySourcePrefix));
    });
}

} // namespace zeb
