/*
 * Cuts a listing into slices of at most sliceSize items: the lister calls beforeEntry before each
 * entry and append for it, a full slice is delivered before the next entry joins, and finish, fail
 * or cancellation delivers the last slice once.
 */
#include "pictures/model/ItemsSlicer.h"

namespace zeb {

ItemsSlicer::ItemsSlicer(int sliceSize, Deliver deliver, std::function<bool()> isCancelled)
    : sliceSize_(sliceSize), deliver_(std::move(deliver)), isCancelled_(std::move(isCancelled)) {}

bool ItemsSlicer::beforeEntry() {
    if (finished_) {
        return false;
    }
    if (isCancelled_()) {
        deliver(true, true);
        return false;
    }
    // Delivering before the entry is appended means a listing of exactly 50 entries ends in one
    // full last slice, not an empty extra one.
    if (static_cast<int>(gathered_.items.size()) >= sliceSize_) {
        deliver(false, false);
        ++gathered_.flags.sliceCount;
    }
    return true;
}

void ItemsSlicer::append(ImageItem item) {
    gathered_.items.push_back(std::move(item));
}

void ItemsSlicer::finish() {
    if (!finished_) {
        deliver(true, false);
    }
}

void ItemsSlicer::fail(PictureError failure) {
    if (finished_) {
        return;
    }
    finished_ = true;
    gathered_.items.clear();
    gathered_.failure = std::move(failure);
    deliver_(gathered_);
}

void ItemsSlicer::deliver(bool isLast, bool wasAborted) {
    gathered_.flags.isLast = isLast;
    gathered_.flags.wasAborted = wasAborted;
    finished_ = isLast;
    if (prepare_ && !wasAborted) {
        prepare_(gathered_.items);
    }
    deliver_(gathered_);
    gathered_.items.clear();
}

} // namespace zeb
