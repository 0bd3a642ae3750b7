#pragma once

#include "bridge/WebObject.h"
#include "core/NotificationCenter.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zeb {

// "notifications": the page posts in-process notifications and subscribes to them by name.
class NotificationsWebObject : public WebObject, public std::enable_shared_from_this<NotificationsWebObject> {
public:
    // The name under which the page subscribes to reachability changes.
    static constexpr const char* pageReachabilityName = "kNetworkReachabilityChangedNotification";

    NotificationsWebObject();
    std::string name() const override { return "notifications"; }
    const FunctionTable& functions() const override { return functions_; }

private:
    Status registerCallback(const WebRequest& request);
    void receiveNotification(const Notification& notification);

    FunctionTable functions_;
    std::mutex mutex_;
    std::map<std::string, WebRequest> observers_;
    std::vector<ScopedObservation> observations_;
};

} // namespace zeb
