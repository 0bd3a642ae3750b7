/*
 * Answers picture-source requests from a ShotwellLibrary that every background job captures by
 * shared pointer, so the library outlives a job even if the source goes first. Identifiers are
 * parsed here: a photo's row id through ShotwellImage::photoIdOf, and a folder's album from the
 * text after the prefix. Each request runs inside offMainThread. An identifier that does not
 * parse, or that names nothing, completes with pictureNotExists.
 */
#include "photolibraries/shotwell/ShotwellImageSource.h"

#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "photolibraries/LibraryDatabaseWatcher.h"
#include "photolibraries/LibraryRootFolders.h"
#include "photolibraries/OffMainThread.h"
#include "photolibraries/shotwell/ShotwellFolder.h"
#include "photolibraries/shotwell/ShotwellImage.h"

#include <unistd.h>

namespace zeb {
namespace {

PictureError notExists(const std::string& identifier) {
    return PictureError{GeneralError::pictureNotExists, "no Shotwell item " + identifier};
}

} // namespace

ShotwellImageSource::ShotwellImageSource(std::string databasePath, ShotwellLibrary::Clock clock)
    : library_(std::make_shared<ShotwellLibrary>(std::move(databasePath), std::move(clock))) {}

ShotwellImageSource::~ShotwellImageSource() = default;

void ShotwellImageSource::rootItems(RootItemsCompletion completion) {
    offMainThread([library = library_, completion = std::move(completion)] {
        answerRootFolders<ShotwellFolder>(library, completion);
    });
}

void ShotwellImageSource::imageForIdentifier(const std::string& identifier, ImageCompletion completion) {
    // The identifier is copied into the job, because the caller's reference may be gone by the
    // time the job runs.
    offMainThread([library = library_, identifier, completion = std::move(completion)] {
        auto id = ShotwellImage::photoIdOf(identifier);
        if (!id) {
            completion(notExists(identifier));
            return;
        }
        // Reading the photo can answer an error, no photo, or a photo, and only the first two end
        // here.
        auto photo = library->photo(*id);
        if (!photo) {
            completion(photo.error());
            return;
        }
        // A photo whose file is gone (not yet marked offline by Shotwell) no longer exists either.
        auto image = *photo ? std::make_shared<ShotwellImage>(std::move(**photo)) : nullptr;
        if (!image || !image->url() || access(image->url()->c_str(), R_OK) != 0) {
            completion(notExists(identifier));
            return;
        }
        completion(std::shared_ptr<Image>(image));
    });
}

void ShotwellImageSource::folderForIdentifier(const std::string& identifier, FolderCompletion completion) {
    offMainThread([library = library_, identifier, completion = std::move(completion)] {
        auto prefix = std::string(photoLibrarySourcePrefix) + "+";
        // An identifier without the prefix, including one shorter than it, yields no album.
        auto album = identifier.compare(0, prefix.size(), prefix) == 0
                         ? ShotwellAlbum::parse(identifier.substr(prefix.size()))
                         : std::nullopt;
        if (!album) {
            completion(notExists(identifier));
            return;
        }
        // library->folder looks among the root folders first and then among tags. notExists is
        // handed over for the case where no folder is found.
        answerFolder<ShotwellFolder>(library, library->folder(*album), notExists(identifier), completion);
    });
}

void ShotwellImageSource::watchRootItems() {
    // The content compared across database changes is each root folder's album text joined with
    // its name and digested, so a new or renamed folder alters it. A failed read gives none.
    auto contentOf = [library = library_]() -> std::optional<std::uint64_t> {
        auto folders = library->rootFolders(false);
        return folders ? std::optional<std::uint64_t>(digestOfFolders(*folders, [](const ShotwellLibrary::Folder& folder) { return folder.album.text() + "=" + folder.name; })) : std::nullopt;
    };
    // Assigning a new watcher destroys any earlier one, so repeated calls leave one watcher.
    rootWatcher_ = std::make_unique<LibraryDatabaseWatcher>(library_->databasePath(), contentOf, [] {
        NotificationCenter::defaultCenter().post(notification_names::imageLibraryRootItemsDidChange,
                                                 std::string(photoLibrarySourcePrefix));
    });
}

} // namespace zeb
