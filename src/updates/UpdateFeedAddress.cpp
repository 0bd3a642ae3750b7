/*
 * Finds and checks the update feed address with GLib's URI parser. resolve takes the settings
 * override, or the info file's value when the override is empty, and normalized parses that text
 * and rebuilds the string. isAllowed accepts HTTPS, or HTTP whose host is "localhost" or a
 * loopback address literal.
 */
#include "updates/UpdateFeedAddress.h"

#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"

#include <gio/gio.h>

namespace zeb {

namespace {

// G_URI_FLAGS_ENCODED keeps percent escapes as written; normalizing and checking use the same
// flags, so an address is judged exactly as it was normalized.
constexpr GUriFlags uriFlags =
    GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE | G_URI_FLAGS_HAS_PASSWORD);

// "localhost" or a loopback address literal; never a DNS name that merely starts like one.
bool isLoopback(const char* host) {
    if (!host) {
        return false;
    }
    if (std::string(host) == "localhost") {
        return true;
    }
    GInetAddress* address = g_inet_address_new_from_string(host);
    bool loopback = address && g_inet_address_get_is_loopback(address);
    if (address) {
        g_object_unref(address);
    }
    return loopback;
}

} // namespace

std::optional<std::string> UpdateFeedAddress::normalized(const std::string& text) {
    GUri* uri = g_uri_parse(text.c_str(), uriFlags, nullptr);
    if (!uri || !g_uri_get_host(uri) || !*g_uri_get_host(uri)) {
        if (uri) {
            g_uri_unref(uri);
        }
        return std::nullopt;
    }
    gchar* form = g_uri_to_string(uri);
    std::string result(form);
    g_free(form);
    g_uri_unref(uri);
    return result;
}

bool UpdateFeedAddress::isAllowed(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), uriFlags, nullptr);
    if (!uri) {
        return false;
    }
    std::string scheme = g_uri_get_scheme(uri);
    bool allowed = scheme == "https" || (scheme == "http" && isLoopback(g_uri_get_host(uri)));
    g_uri_unref(uri);
    return allowed;
}

std::optional<std::string> UpdateFeedAddress::resolve(const DeviceStorageManager& settings, const Bundle& bundle) {
    auto text = settings.text(DeviceStorageKey::updateFeedOverride);
    if (!text || text->empty()) {
        text = bundle.infoString(infoKey);
    }
    // An empty value in the info file means there is no feed.
    if (text->empty()) {
        return std::nullopt;
    }
    return normalized(*text);
}

} // namespace zeb
