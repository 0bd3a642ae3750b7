/*
 * Holds one libsoup cookie jar for the whole process, created on first use and never freed, and
 * removes cookies from it by URL and name.
 */
#include "server/HTTPCookieStorage.h"

#include <libsoup/soup.h>

namespace zeb {

HTTPCookieStorage& HTTPCookieStorage::shared() {
    static auto* storage = new HTTPCookieStorage;
    return *storage;
}

HTTPCookieStorage::HTTPCookieStorage() : jar_(soup_cookie_jar_new()) {}

bool HTTPCookieStorage::deleteCookies(const std::string& url, const std::string& name) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri || !g_uri_get_host(uri)) {
        if (uri) {
            g_uri_unref(uri);
        }
        return false;
    }
    // TRUE counts the lookup as HTTP, so HttpOnly cookies are included; the list holds copies that
    // are freed below, so deleting from the jar during the walk leaves the walk intact.
    GSList* cookies = soup_cookie_jar_get_cookie_list(jar_, uri, TRUE);
    for (GSList* item = cookies; item; item = item->next) {
        auto* cookie = static_cast<SoupCookie*>(item->data);
        if (name == soup_cookie_get_name(cookie)) {
            soup_cookie_jar_delete_cookie(jar_, cookie);
        }
    }
    g_slist_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    g_uri_unref(uri);
    return true;
}

} // namespace zeb
