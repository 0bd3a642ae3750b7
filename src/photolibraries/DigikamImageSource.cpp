/*
 * Serves the pictures and folders of a digiKam database through the ImageSource interface. Every
 * request is answered through its completion before the call returns. A usable source shares one
 * DigikamLibrary with each folder it hands out. The unavailable form has a reason instead of a
 * library, and every operation checks the reason first, so the null library is never used.
 * Identifiers that don't parse, unknown ids and changed files are answered as pictureNotExists,
 * while read failures from the library pass through with their own error.
 */
#include "photolibraries/DigikamImageSource.h"

#include "photolibraries/DigikamFolder.h"
#include "photolibraries/DigikamImage.h"
#include "photolibraries/LibraryRootFolders.h"

namespace zeb {
namespace {

PictureError notExists(const std::string& identifier) {
    return PictureError{GeneralError::pictureNotExists, "no digiKam item " + identifier};
}

} // namespace

DigikamImageSource::DigikamImageSource(std::string databasePath, std::shared_ptr<const VolumeLocator> volumes)
    : library_(std::make_shared<DigikamLibrary>(std::move(databasePath), std::move(volumes))) {}

std::shared_ptr<DigikamImageSource> DigikamImageSource::unavailable(std::string reason) {
    // Uses the private default constructor, which make_shared cannot reach; library_ is left null.
    std::shared_ptr<DigikamImageSource> source(new DigikamImageSource());
    source->unavailableReason_ = std::move(reason);
    return source;
}

void DigikamImageSource::rootItems(RootItemsCompletion completion) {
    if (unavailableReason_) {
        // Root items report the reason as io, whereas lookups by identifier answer not-exists.
        completion(PictureError{GeneralError::io, *unavailableReason_});
        return;
    }
    answerRootFolders<DigikamFolder>(library_, completion);
}

void DigikamImageSource::imageForIdentifier(const std::string& identifier, ImageCompletion completion) {
    auto parts = DigikamImage::parseIdentifier(identifier);
    if (unavailableReason_ || !parts) {
        completion(notExists(identifier));
        return;
    }
    auto picture = library_->picture(parts->id);
    // This branch handles a failed read. An empty success, meaning no such row, is handled below.
    if (!picture) {
        completion(picture.error());
        return;
    }
    // The file must still be the one the identifier named: same size and modification time.
    auto image = *picture ? std::make_shared<DigikamImage>(std::move(**picture)) : nullptr;
    // Comparing the rebuilt identifier with the requested one rejects a picture whose details no
    // longer match, not only a missing one.
    if (!image || image->identifier() != identifier) {
        completion(notExists(identifier));
        return;
    }
    completion(std::shared_ptr<Image>(image));
}

void DigikamImageSource::folderForIdentifier(const std::string& identifier, FolderCompletion completion) {
    auto group = DigikamFolder::groupOf(identifier);
    if (unavailableReason_ || !group) {
        completion(notExists(identifier));
        return;
    }
    auto folder = library_->folder(*group);
    if (!folder) {
        completion(folder.error());
    } else if (!*folder) {
        completion(notExists(identifier));
    } else {
        // The folder keeps the shared library so it can read its contents later.
        completion(std::shared_ptr<ImageFolder>(std::make_shared<DigikamFolder>(library_, std::move(**folder))));
    }
}

} // namespace zeb
