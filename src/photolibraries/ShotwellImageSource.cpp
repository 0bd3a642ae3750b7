/*
 * Answers picture-source requests for a Shotwell library by turning identifiers into
 * ShotwellLibrary lookups and wrapping the results as ShotwellImage or ShotwellFolder objects.
 * Each call finishes synchronously with one completion. A library read error passes through
 * unchanged, while an unparsable identifier, a missing row or an unreadable file all become
 * pictureNotExists. The single ShotwellLibrary is shared with every folder created here.
 */
#include "photolibraries/ShotwellImageSource.h"

#include "photolibraries/LibraryRootFolders.h"
#include "photolibraries/ShotwellFolder.h"
#include "photolibraries/ShotwellImage.h"

#include <unistd.h>

namespace zeb {
namespace {

PictureError notExists(const std::string& identifier) {
    return PictureError{GeneralError::pictureNotExists, "no Shotwell item " + identifier};
}

} // namespace

ShotwellImageSource::ShotwellImageSource(std::string databasePath)
    : library_(std::make_shared<ShotwellLibrary>(std::move(databasePath))) {}

void ShotwellImageSource::rootItems(RootItemsCompletion completion) {
    answerRootFolders<ShotwellFolder>(library_, completion);
}

void ShotwellImageSource::imageForIdentifier(const std::string& identifier, ImageCompletion completion) {
    auto id = ShotwellImage::photoIdOf(identifier);
    if (!id) {
        completion(notExists(identifier));
        return;
    }
    auto photo = library_->photo(*id);
    if (!photo) {
        completion(photo.error());
        return;
    }
    // A photo whose file is gone (not yet marked offline by Shotwell) no longer exists either.
    auto image = *photo ? std::make_shared<ShotwellImage>(std::move(**photo)) : nullptr;
    // The photo counts only if it has a url and this process can open that file for reading,
    // checked with access and R_OK.
    if (!image || !image->url() || access(image->url()->c_str(), R_OK) != 0) {
        completion(notExists(identifier));
        return;
    }
    completion(std::shared_ptr<Image>(image));
}

void ShotwellImageSource::folderForIdentifier(const std::string& identifier, FolderCompletion completion) {
    // Folder identifiers must begin with the photo library prefix and a "+"; only the remainder is
    // parsed as a ShotwellAlbum, and any other identifier is reported as not existing.
    auto prefix = std::string(photoLibrarySourcePrefix) + "+";
    auto album = identifier.compare(0, prefix.size(), prefix) == 0 ? ShotwellAlbum::parse(identifier.substr(prefix.size()))
                                                                   : std::nullopt;
    if (!album) {
        completion(notExists(identifier));
        return;
    }
    auto folder = library_->folder(*album);
    // There are three outcomes: a read error is passed on, an album the library does not know
    // gives notExists, and a known one becomes a ShotwellFolder sharing library_.
    if (!folder) {
        completion(folder.error());
    } else if (!*folder) {
        completion(notExists(identifier));
    } else {
        completion(std::shared_ptr<ImageFolder>(std::make_shared<ShotwellFolder>(library_, std::move(**folder))));
    }
}

} // namespace zeb
