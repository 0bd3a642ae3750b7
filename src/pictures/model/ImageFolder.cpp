/*
 * Gives folders a place for their icons and runs their listings. Icons are PNG files named by a
 * hash of the folder's identifier in an icons folder under the temporary directory. A listing runs
 * on the shared background queue through an ItemsSlicer, and each folder keeps one listing going
 * at a time by cancelling the previous one when the next starts.
 */
#include "pictures/model/ImageFolder.h"

#include "core/AppDirectories.h"
#include "core/queues/BackgroundQueue.h"
#include "core/files/FileContents.h"
#include "core/files/Hashing.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zeb {

PictureResult<std::optional<std::string>> ImageFolder::iconURL(bool checkExistence) const {
    auto directory = AppDirectories::temporary() + "/icons";
    // Mode 0700 keeps the icons folder private to the user.
    if (!AppDirectories::createDirectory(directory, 0700)) {
        return PictureError{GeneralError::io, "cannot create " + directory + ": " + std::strerror(errno)};
    }
    auto path = directory + "/" + hashedKey(identifier()) + ".png";
    if (checkExistence && access(path.c_str(), F_OK) != 0) {
        return std::optional<std::string>{};
    }
    return std::optional<std::string>{path};
}

std::optional<std::string> ImageFolder::storeIcon(const std::optional<std::string>& pngBytes) const {
    if (!pngBytes) {
        return std::nullopt;
    }
    auto location = iconURL(false);
    if (!location || !*location || !FileContents::writeAtomically(**location, *pngBytes)) {
        return std::nullopt;
    }
    return **location;
}

void ImageFolder::startListing(Lister lister, ItemsCompletion completion) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(listingMutex_);
        // Flagging the earlier listing under the mutex makes it stop at its next beforeEntry, so
        // only the newest listing goes on delivering.
        if (runningListingCancelled_) {
            runningListingCancelled_->store(true);
        }
        runningListingCancelled_ = cancelled;
    }
    // A weak reference, so a queued listing does not keep the folder alive; the folder's release
    // counts as cancellation.
    std::weak_ptr<ImageFolder> folder = weak_from_this();
    auto isCancelled = [folder, cancelled] { return cancelled->load() || folder.expired(); };
    BackgroundQueue::shared().async(
        [lister = std::move(lister), completion = std::move(completion), isCancelled] {
            ItemsSlicer slicer(maxSlizeSize, completion, isCancelled);
            lister(slicer);
            slicer.finish();
        });
}

} // namespace zeb
