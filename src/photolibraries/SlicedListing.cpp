/*
 * Feeds a slicer the given folders first, then the pictures, fetched ImageFolder::maxSlizeSize ids
 * at a time. When slicer.beforeEntry returns false, the listing stops at once without further
 * fetches. A failed fetch is logged with `what`, handed to slicer.fail, and ends the listing.
 */
#include "photolibraries/SlicedListing.h"

#include "core/Log.h"

#include <algorithm>

namespace zeb {

void SlicedListing::run(const std::string& what, std::vector<std::shared_ptr<ImageFolder>> folders,
                        const std::vector<std::int64_t>& pictureIds, const Fetch& fetch, ItemsSlicer& slicer) {
    for (auto& folder : folders) {
        if (!slicer.beforeEntry()) {
            return;
        }
        slicer.append(std::move(folder));
    }
    const std::size_t chunk = ImageFolder::maxSlizeSize;
    for (std::size_t start = 0; start < pictureIds.size(); start += chunk) {
        // With N ids and chunk size c there are N / c fetches, rounded up; only the last can be
        // shorter than c.
        auto end = std::min(pictureIds.size(), start + chunk);
        auto pictures = fetch(std::vector<std::int64_t>(pictureIds.begin() + start, pictureIds.begin() + end));
        if (!pictures) {
            ZLOG_ERROR("Cannot read the pictures of {}: {}", what, pictures.error().description);
            slicer.fail(pictures.error());
            return;
        }
        for (auto& picture : *pictures) {
            if (!slicer.beforeEntry()) {
                return;
            }
            slicer.append(std::move(picture));
        }
    }
}

} // namespace zeb
