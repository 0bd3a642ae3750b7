#pragma once

#include "pictures/model/ImageItemsResponse.h"

#include <functional>

namespace zeb {

// Delivers a listing in slices of `sliceSize` items, always ending with exactly one slice
// whose `isLast` is set; a cancelled listing ends with a slice that is also `wasAborted`.
class ItemsSlicer {
public:
    using Deliver = std::function<void(const ImageItemsResponse&)>;

    ItemsSlicer(int sliceSize, Deliver deliver, std::function<bool()> isCancelled);

    // Work done on each slice's items just before it is delivered (reading their facts at once).
    void beforeDelivery(std::function<void(const std::vector<ImageItem>&)> prepare) { prepare_ = std::move(prepare); }
    // Call before examining each entry. False when the listing was cancelled: its final
    // slice has been delivered and the caller stops.
    bool beforeEntry();
    void append(ImageItem item);
    // Delivers the final slice (possibly empty); call once when no entries remain.
    void finish();
    // Ends the listing with a failure instead of a final slice: a listing that cannot read its
    // entries must not look like a complete, shorter one.
    void fail(PictureError failure);
    bool isFinished() const { return finished_; }

private:
    void deliver(bool isLast, bool wasAborted);

    int sliceSize_;
    Deliver deliver_;
    std::function<bool()> isCancelled_;
    std::function<void(const std::vector<ImageItem>&)> prepare_;
    ImageItemsResponse gathered_;
    bool finished_ = false;
};

} // namespace zeb
