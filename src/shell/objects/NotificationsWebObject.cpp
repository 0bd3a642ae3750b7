/*
 * Bridges the page and the in-process NotificationCenter. postNotification posts a name chosen by
 * the page. registerCallback observes a name and keeps the latest request for it, which is
 * fulfilled with the name each time that notification arrives. The page's reachability name is
 * mapped to the process's own reachability notification.
 */
#include "shell/objects/NotificationsWebObject.h"

#include "core/NotificationNames.h"

namespace zeb {

NotificationsWebObject::NotificationsWebObject() {
    functions_ = {
        {"registerCallback", [this](const WebRequest& request) { return registerCallback(request); }},
        {"postNotification",
         [](const WebRequest& request) -> Status {
             auto name = request.decodeParameters<std::string>();
             if (!name) {
                 return name.error();
             }
             NotificationCenter::defaultCenter().post(*name);
             return Status::ok();
         }},
    };
}

Status NotificationsWebObject::registerCallback(const WebRequest& request) {
    auto name = request.decodeParameters<std::string>();
    if (!name) {
        return name.error();
    }
    // Example: pageReachabilityName becomes notification_names::reachabilityDidChange, so the
    // request is stored and later looked up under that name.
    std::string observed = *name == pageReachabilityName ? notification_names::reachabilityDidChange : *name;
    auto& center = NotificationCenter::defaultCenter();
    // Every registration adds an observation, so a name registered twice answers twice.
    auto token = center.addObserver(observed, NotificationCenter::Delivery::postingThread,
                                    [this](const Notification& notification) { receiveNotification(notification); });
    WebRequest replaced;
    {
        // Observers fire on whatever thread posts, so the observation list and the request map
        // change only under mutex_.
        std::lock_guard lock(mutex_);
        observations_.emplace_back(center, token);
        auto& stored = observers_[observed];
        replaced = stored;
        stored = request;
    }
    // The replaced request is dropped outside the lock; its callback ids go with it.
    return Status::ok();
}

void NotificationsWebObject::receiveNotification(const Notification& notification) {
    WebRequest request;
    {
        std::lock_guard lock(mutex_);
        auto found = observers_.find(notification.name);
        if (found == observers_.end()) {
            return;
        }
        request = found->second;
    }
    // Fulfilled after the lock is released, so the page callback runs without holding mutex_.
    request.fulfill(notification.name);
}

} // namespace zeb
