/*
 * Maps GIO's default network monitor to one of four reachability states and, once listening
 * starts, turns the monitor's signals into a reachability-change notification on the main queue.
 * status() reads availability, metering and connectivity from the monitor on every call, and
 * statusOf() ranks them: no network first, then connectivity short of full, then metered or not.
 * startListening() records the current status in lastPosted_ before connecting the three handlers,
 * so a signal posts only when the status differs from the last one seen.
 */
#include "updates/ReachabilityCompat.h"

#include "core/queues/MainQueue.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"

#include <gio/gio.h>

namespace zeb {

ReachabilityCompat& ReachabilityCompat::shared() {
    // Allocated on first call and never deleted, so the pointer the signal handlers hold stays
    // valid for the rest of the run; C++ makes the first initialisation of a function-local static
    // thread-safe.
    static ReachabilityCompat* reachability = new ReachabilityCompat(g_network_monitor_get_default());
    return *reachability;
}

ReachabilityCompat::ReachabilityCompat(GNetworkMonitor* networkManager) : networkManager_(networkManager) {}

ReachabilityCompat::Status ReachabilityCompat::statusOf(bool available, bool metered, bool connectivityFull) {
    if (!available) {
        return Status::notReachable;
    }
    if (!connectivityFull) {
        return Status::unknown;
    }
    // Example: available, unmetered and full connectivity give reachableViaWiFi; the same with
    // metered set give reachableViaCellular.
    return metered ? Status::reachableViaCellular : Status::reachableViaWiFi;
}

ReachabilityCompat::Status ReachabilityCompat::status() const {
    if (!networkManager_) {
        return Status::notReachable;
    }
    // Behind a captive portal or with limited connectivity a route exists, but whether the
    // internet answers is not known.
    bool known = g_network_monitor_get_connectivity(networkManager_) == G_NETWORK_CONNECTIVITY_FULL;
    return statusOf(g_network_monitor_get_network_available(networkManager_),
                    g_network_monitor_get_network_metered(networkManager_), known);
}

bool ReachabilityCompat::isReachable() const {
    auto current = status();
    // unknown counts as not reachable here, although connectionType reports it as "UNKNOWN" rather
    // than "NONE".
    return current == Status::reachableViaWiFi || current == Status::reachableViaCellular;
}

std::string ReachabilityCompat::connectionType(Status status) {
    switch (status) {
    case Status::reachableViaWiFi:
        return "WIFI";
    case Status::reachableViaCellular:
        return "CELL";
    case Status::unknown:
        return "UNKNOWN";
    case Status::notReachable:
        break;
    }
    return "NONE";
}

std::string ReachabilityCompat::connectionType() const {
    return connectionType(status());
}

void ReachabilityCompat::startListening() {
    if (listening_ || !networkManager_) {
        return;
    }
    listening_ = true;
    lastPosted_ = status();
    // Each handler gets this object's raw pointer as its data; the swapped connections pass it as
    // the first argument, so those lambdas take only the ReachabilityCompat pointer.
    g_signal_connect(networkManager_, "network-changed", G_CALLBACK(networkChanged), this);
    // Metering and connectivity are watched as property notifications, so a move to a metered
    // network or to limited connectivity is checked as well.
    g_signal_connect_swapped(networkManager_, "notify::network-metered", G_CALLBACK(+[](ReachabilityCompat* self) {
                                 self->postChangeIfNew();
                             }),
                             this);
    g_signal_connect_swapped(networkManager_, "notify::connectivity", G_CALLBACK(+[](ReachabilityCompat* self) {
                                 self->postChangeIfNew();
                             }),
                             this);
}

void ReachabilityCompat::networkChanged(GNetworkMonitor*, int, void* self) {
    static_cast<ReachabilityCompat*>(self)->postChangeIfNew();
}

void ReachabilityCompat::postChangeIfNew() {
    // GIO signals every routing change; the page only hears of a changed status.
    auto current = status();
    if (lastPosted_ == current) {
        return;
    }
    lastPosted_ = current;
    // The type string is computed now and captured by value, so the main-queue post carries this
    // status even if it changes again before the block runs.
    MainQueue::async([type = connectionType(current)] {
        NotificationCenter::defaultCenter().post(notification_names::reachabilityDidChange, type);
    });
}

} // namespace zeb
