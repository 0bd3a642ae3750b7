/*
 * Keeps each libsoup server message's escaped path and query through a process-wide emission hook
 * on "got-headers". The hook stores them as string data on the message, and of() reads that string
 * back later.
 */
#include "server/RawRequestTarget.h"

#include <libsoup/soup.h>

#include <mutex>

namespace zeb {
namespace {

constexpr const char* kTargetKey = "zeb-raw-request-target";

gboolean keepTarget(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) {
        return TRUE;
    }
    auto* message = SOUP_SERVER_MESSAGE(g_value_get_object(&values[0]));
    if (GUri* uri = soup_server_message_get_uri(message)) {
        const char* query = g_uri_get_query(uri);
        std::string target = g_uri_get_path(uri);
        if (query) {
            target += std::string("?") + query;
        }
        // The message owns this copy and frees it with g_free when it ends or the key is set
        // again.
        g_object_set_data_full(G_OBJECT(message), kTargetKey, g_strdup(target.c_str()), g_free);
    }
    return TRUE; // stay installed
}

} // namespace

void RawRequestTarget::install() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        // Taking and dropping a class reference makes the type's signals registered, so the lookup
        // below finds "got-headers" before any message exists.
        g_type_class_unref(g_type_class_ref(SOUP_TYPE_SERVER_MESSAGE));
        guint signal = g_signal_lookup("got-headers", SOUP_TYPE_SERVER_MESSAGE);
        g_signal_add_emission_hook(signal, 0, keepTarget, nullptr, nullptr);
    });
}

std::optional<std::string> RawRequestTarget::of(SoupServerMessage* message) {
    auto* target = static_cast<const char*>(g_object_get_data(G_OBJECT(message), kTargetKey));
    // A null target also covers a message whose URI was missing when its headers arrived.
    if (!target) {
        return std::nullopt;
    }
    return std::string(target);
}

} // namespace zeb
