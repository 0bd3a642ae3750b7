/*
 * Checks that ReachabilityCompat reports a connection type from a GIO network monitor, and posts
 * reachabilityDidChange only when that reported type changes. The monitor here is a small GObject
 * type that implements GNetworkMonitor and GInitable and exposes three plain struct fields through
 * the interface's properties. The test writes those fields directly, emits network-changed, then
 * drains the main queue. Draining before the next step ensures that any notification the change
 * caused has been delivered before the next change is made.
 */
#include "core/queues/MainQueue.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "updates/ReachabilityCompat.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// A network monitor whose state the test sets, announcing changes as GIO's monitors do.
struct FakeNetworkMonitor {
    // The GObject instance must be the first member, so that casts between GObject* and
    // FakeNetworkMonitor* point at the same object.
    GObject parent;
    // These three fields are read only by get_property below; the test assigns them before it
    // emits a change.
    gboolean available;
    gboolean metered;
    GNetworkConnectivity connectivity;
};
// G_DEFINE_TYPE needs a class struct that starts with the parent class.
struct FakeNetworkMonitorClass {
    GObjectClass parent;
};

namespace {

// Numbering starts at 1 because GObject reserves property id 0.
enum { propAvailable = 1, propMetered, propConnectivity };

// Every method of the interface is left unset, so the properties and the network-changed signal
// are the only state the fake offers.
void fakeInterfaceInit(GNetworkMonitorInterface*) {}

// Reports success, so that initialising the monitor as a GInitable never fails.
gboolean fakeInit(GInitable*, GCancellable*, GError**) {
    return TRUE;
}

void fakeInitableInit(GInitableIface* initable) {
    initable->init = fakeInit;
}

} // namespace

// GNetworkMonitor has GInitable as a prerequisite, so both interfaces must be implemented. The
// macro also defines fake_network_monitor_get_type and expects the class_init and init functions
// below.
G_DEFINE_TYPE_WITH_CODE(FakeNetworkMonitor, fake_network_monitor, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_INITABLE, fakeInitableInit)
                            G_IMPLEMENT_INTERFACE(G_TYPE_NETWORK_MONITOR, fakeInterfaceInit))

static void fake_network_monitor_get_property(GObject* object, guint id, GValue* value, GParamSpec*) {
    // This cast is valid because parent is the first member.
    auto* monitor = reinterpret_cast<FakeNetworkMonitor*>(object);
    if (id == propAvailable) {
        g_value_set_boolean(value, monitor->available);
    } else if (id == propMetered) {
        g_value_set_boolean(value, monitor->metered);
    } else if (id == propConnectivity) {
        g_value_set_enum(value, monitor->connectivity);
    }
}

// The interface's properties are read-only, so only get_property is installed. Overriding binds
// each local id to the interface's property name, so reading "network-available" lands on
// propAvailable.
static void fake_network_monitor_class_init(FakeNetworkMonitorClass* type) {
    auto* objectClass = G_OBJECT_CLASS(type);
    objectClass->get_property = fake_network_monitor_get_property;
    g_object_class_override_property(objectClass, propAvailable, "network-available");
    g_object_class_override_property(objectClass, propMetered, "network-metered");
    g_object_class_override_property(objectClass, propConnectivity, "connectivity");
}

// These defaults are the state that startListening first reads: available, not metered and full
// connectivity, which the test expects to report as "WIFI".
static void fake_network_monitor_init(FakeNetworkMonitor* monitor) {
    monitor->available = TRUE;
    monitor->metered = FALSE;
    monitor->connectivity = G_NETWORK_CONNECTIVITY_FULL;
}

namespace zeb::test {
namespace {

TEST(ReachabilityCompat, PostsTheNewConnectionTypeOncePerChangeOfStatus) {
    // g_object_new hands back one reference, which the test drops with g_object_unref at the end.
    auto* monitor = static_cast<FakeNetworkMonitor*>(g_object_new(fake_network_monitor_get_type(), nullptr));
    ReachabilityCompat reachability(G_NETWORK_MONITOR(monitor));
    std::vector<std::string> posted;
    // With postingThread delivery the callback runs inside the post itself. The notification's
    // object carries the new connection type as a string.
    auto token = NotificationCenter::defaultCenter().addObserver(
        notification_names::reachabilityDidChange, NotificationCenter::Delivery::postingThread,
        [&](const Notification& notification) { posted.push_back(notification.object.get<std::string>()); });
    ScopedObservation observation(NotificationCenter::defaultCenter(), token);
    // Reading the initial state posts nothing, since the first recorded value is the one from the
    // first change.
    reachability.startListening();
    EXPECT_EQ(reachability.connectionType(), "WIFI");

    // The fields are written before the signal is emitted, so the monitor's properties already
    // show the new state when the signal arrives.
    auto change = [&](gboolean available, gboolean metered) {
        monitor->available = available;
        monitor->metered = metered;
        g_signal_emit_by_name(monitor, "network-changed", available);
        MainQueue::drain();
    };
    change(TRUE, TRUE);
    change(TRUE, TRUE); // a routing change that leaves the status as it was
    change(FALSE, FALSE);
    // Three changes give two posts. (TRUE, TRUE) is metered and gives "CELL". Repeating it leaves
    // the type unchanged and posts nothing. (FALSE, FALSE) gives "NONE".
    EXPECT_EQ(posted, (std::vector<std::string>{"CELL", "NONE"}));
    EXPECT_FALSE(reachability.isReachable());
    g_object_unref(monitor);
}

} // namespace
} // namespace zeb::test
