/*
 * Gathers the user's pictures behind one lookup: a retained copy answers first, then the platform
 * library's source for the identifier. makeDefault builds the standard retained store and folder
 * sources. images fans one lookup per identifier out from the shared background queue, collecting
 * the answers under a mutex until the last one calls the completion.
 */
#include "pictures/ImageLibrary.h"

#include "core/queues/BackgroundQueue.h"
#include "core/FatalError.h"
#include "core/Log.h"
#include "pictures/bookmarks/BookmarkAccess.h"

#include <glib.h>

#include <mutex>

namespace zeb {

ImageLibrary::ImageLibrary(std::shared_ptr<RetainedImageSource> retainedImagesSource,
                           std::shared_ptr<PlatformPhotoLibrary> platformLibrary)
    : retainedImagesSource_(std::move(retainedImagesSource)), platformLibrary_(std::move(platformLibrary)) {}

std::optional<std::string> ImageLibrary::desktopPicturesFolder() {
    const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    // g_get_user_special_dir gives null when the desktop names no such folder; a Pictures folder
    // equal to the home folder counts as none too.
    if (!pictures || std::string(pictures) == g_get_home_dir()) {
        return std::nullopt;
    }
    return std::string(pictures);
}

std::shared_ptr<ImageLibrary> ImageLibrary::makeDefault(std::vector<PrefixedSource> librarySources) {
    auto base = RetainedImageSource::defaultBaseURL();
    if (!base) {
        // Without the retained store the program stops here.
        fatalError("Cannot create the folder of retained pictures");
    }
    auto folders = std::make_shared<FileSystemImageSource>(BookmarkAccess::shared());
    // Back at every start, unless it is gone; failures leave the library without it.
    if (auto pictures = desktopPicturesFolder()) {
        folders->addFolderQuietly(*pictures);
    }
    return std::make_shared<ImageLibrary>(std::make_shared<RetainedImageSource>(*base),
                                          std::make_shared<PlatformPhotoLibrary>(folders, std::move(librarySources)));
}

void ImageLibrary::findImage(const std::string& identifier, GeneralError noSource,
                             ImageSource::ImageCompletion completion) {
    // A retained copy wins over the source's own picture for the same identifier.
    if (auto retained = retainedImagesSource_->retainedImage(identifier)) {
        completion(std::shared_ptr<Image>(std::move(retained)));
        return;
    }
    auto source = platformLibrary_->sourceForIdentifier(identifier);
    if (!source) {
        completion(PictureError{noSource, "no source for " + identifier});
        return;
    }
    source->imageForIdentifier(identifier, std::move(completion));
}

void ImageLibrary::images(const std::vector<std::string>& identifiers, ImagesCompletion completion) {
    BackgroundQueue::shared().async([this, identifiers, completion = std::move(completion)] {
        struct Gathered {
            std::mutex mutex;
            std::vector<std::shared_ptr<Image>> images;
            std::size_t remaining;
            ImagesCompletion completion;
        };
        auto gathered = std::make_shared<Gathered>();
        // The extra count is released by the call after the loop, so the completion cannot fire
        // while lookups are still being started, and it still fires once when identifiers is
        // empty. With two identifiers, remaining starts at 3; the two answers bring it to 1 and
        // the final call brings it to 0.
        gathered->remaining = identifiers.size() + 1; // one more for the loop itself
        gathered->completion = completion;
        auto answered = [gathered](std::shared_ptr<Image> image) {
            std::unique_lock lock(gathered->mutex);
            if (image) {
                gathered->images.push_back(std::move(image));
            }
            if (--gathered->remaining == 0) {
                auto images = std::move(gathered->images);
                // The lock is released before the completion runs, so the completion never runs
                // while holding the mutex.
                lock.unlock();
                gathered->completion(std::move(images));
            }
        };
        for (const auto& identifier : identifiers) {
            findImage(identifier, GeneralError::pictureNotExists, [identifier, answered](auto result) {
                if (!result) {
                    ZLOG_ERROR("Image with id {} not found", identifier);
                }
                // A failed lookup counts as answered but adds nothing to the list.
                answered(result ? *result : nullptr);
            });
        }
        answered(nullptr);
    });
}

} // namespace zeb
