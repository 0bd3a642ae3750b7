#pragma once

#include <atomic>
#include <optional>
#include <string>

typedef struct _GNetworkMonitor GNetworkMonitor;

namespace zeb {

// The network reachability monitor, on GIO's network monitor: no monitor or no network →
// "NONE", connectivity short of full (portal, limited) → "UNKNOWN", a metered network → "CELL",
// any other network → "WIFI".
// Once started it posts the reachability-change notification, with the connection type as
// its object, on the main queue after every change.
class ReachabilityCompat {
public:
    enum class Status { reachableViaWiFi, reachableViaCellular, unknown, notReachable };

    static ReachabilityCompat& shared();
    // Without a monitor every status is `notReachable`.
    explicit ReachabilityCompat(GNetworkMonitor* networkManager);

    // Called on the main thread, once; later calls do nothing.
    void startListening();
    Status status() const;
    bool isReachable() const;
    // "WIFI", "CELL", "UNKNOWN" or "NONE".
    std::string connectionType() const;
    static std::string connectionType(Status status);
    // The status a monitor in that state reports.
    static Status statusOf(bool available, bool metered, bool connectivityFull);

private:
    static void networkChanged(GNetworkMonitor*, int available, void* self);
    void postChangeIfNew();

    GNetworkMonitor* networkManager_;
    bool listening_ = false;
    std::optional<Status> lastPosted_;
};

} // namespace zeb
