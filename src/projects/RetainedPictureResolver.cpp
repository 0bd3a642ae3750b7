/*
 * Resolves picture identifiers by looking each one up in the retained store, keeping those found
 * and logging the rest, then calls the completion once, synchronously.
 */
#include "projects/RetainedPictureResolver.h"

#include "core/Log.h"
#include "pictures/RetainedImageSource.h"

namespace zeb {

RetainedPictureResolver::RetainedPictureResolver(std::shared_ptr<RetainedImageSource> store)
    : store_(std::move(store)) {}

void RetainedPictureResolver::images(const std::set<std::string>& identifiers, Completion completion) {
    std::vector<std::shared_ptr<Image>> pictures;
    for (const auto& identifier : identifiers) {
        // With no store, every identifier is logged as missing.
        if (auto picture = store_ ? store_->retainedImage(identifier) : nullptr) {
            pictures.push_back(std::move(picture));
        } else {
            ZLOG_WARNING("No picture for identifier {}", identifier);
        }
    }
    // Called even when nothing was found; pictures come in set order and may be fewer than the
    // identifiers.
    completion(std::move(pictures));
}

} // namespace zeb
