#pragma once

#include "bridge/Error.h"
#include "pictures/model/ItemsSlicer.h"
#include "pictures/model/PictureError.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zeb {

// A browsable folder of a picture source. Folders are made for one request and shared with
// the listings running for them.
class ImageFolder : public std::enable_shared_from_this<ImageFolder> {
public:
    static constexpr int maxSlizeSize = 50;
    using ItemsCompletion = ItemsSlicer::Deliver;
    using CountCompletion = std::function<void(PictureResult<std::int64_t>)>;
    // Fills one listing: calls `beforeEntry` before each entry and stops when it says so.
    using Lister = std::function<void(ItemsSlicer&)>;

    virtual ~ImageFolder() = default;

    virtual std::string identifier() const { return identifier_; }
    virtual void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    virtual bool removable() const { return removable_; }
    virtual void setRemovable(bool removable) { removable_ = removable; }
    virtual std::optional<std::string> name() const { return std::nullopt; }
    virtual std::optional<std::string> icon() { return std::nullopt; }
    // Delivers the listing in slices on a background thread.
    virtual void items(ItemsCompletion completion) {}
    virtual void pictureCount(CountCompletion completion) {}
    virtual void watch(std::function<void()> notification) {}
    virtual Status remove() { return Status::ok(); }

    // icons/<MD5 of the identifier>.png in the temporary folder; none when `checkExistence`
    // is asked and no file is there.
    PictureResult<std::optional<std::string>> iconURL(bool checkExistence) const;
    // Writes an icon (PNG bytes) to its `iconURL`; none when there is no icon or writing fails.
    std::optional<std::string> storeIcon(const std::optional<std::string>& pngBytes) const;

protected:
    // Cancels the listing still running for this folder and runs `lister` on the shared
    // background queue. The listing counts as cancelled once the folder is released.
    void startListing(Lister lister, ItemsCompletion completion);

private:
    std::string identifier_;
    bool removable_ = false;
    std::mutex listingMutex_;
    std::shared_ptr<std::atomic<bool>> runningListingCancelled_;
};

} // namespace zeb
