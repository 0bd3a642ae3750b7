/*
 * Owns the WebKit web context and website data manager that the application's web views share, and
 * stores the local server's session cookie through them. The constructor claims the single
 * instance and the destructor releases it; `shared` fails until the instance exists. Website data
 * lives under the application support directory, the cache lives beside the temporary directory,
 * and cookies persist in an SQLite file inside the data directory.
 */
#include "shell/CookieManager.h"

#include "core/AppDirectories.h"
#include "core/SingleInstance.h"
#include "core/Log.h"
#include "server/RequestProxy.h"

#include <webkit2/webkit2.h>


namespace zeb {
CookieManager::CookieManager() {
    // Registers this object as the one that `shared` returns.
    SingleInstance<CookieManager>::claim(this, "The shared CookieManager instance must be a singleton");
    auto dataDirectory = AppDirectories::applicationSupport() + "/WebKit";
    // "/../WebKit" places the cache in the parent of the temporary directory, not inside it.
    auto cacheDirectory = AppDirectories::temporary() + "/../WebKit";
    dataManager_ = WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", dataDirectory.c_str(),
                     "base-cache-directory", cacheDirectory.c_str(), nullptr));
    // The context is built over this data manager, so views made from it use these directories.
    context_ = webkit_web_context_new_with_website_data_manager(dataManager_);
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context_),
                                                 (dataDirectory + "/cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

CookieManager::~CookieManager() {
    // The context goes before the data manager it was built over.
    g_object_unref(context_);
    g_object_unref(dataManager_);
    SingleInstance<CookieManager>::release(this);
}

CookieManager& CookieManager::shared() {
    return SingleInstance<CookieManager>::get("CookieManager was used before it was created");
}

void CookieManager::installSessionCookie(std::function<void()> stored) {
    const auto& proxy = RequestProxy::shared();
    // Domain "localhost" and path "/" send the cookie with every request to the local server; a
    // max-age of -1 makes it a session cookie.
    SoupCookie* cookie = soup_cookie_new(RequestProxy::sessionCookieName, proxy.sessionCookieValue().c_str(),
                                         "localhost", "/", -1);
    soup_cookie_set_http_only(cookie, TRUE);
    // Never sent with requests that documents of other sites start.
    soup_cookie_set_same_site_policy(cookie, SOUP_SAME_SITE_POLICY_STRICT);
    // The C callback receives only a pointer, so the callback moves to the heap; the lambda takes
    // it back into a unique_ptr, which deletes it after use.
    auto* done = new std::function<void()>(std::move(stored));
    webkit_cookie_manager_add_cookie(
        webkit_web_context_get_cookie_manager(context_), cookie, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void()>> callback(static_cast<std::function<void()>*>(data));
            GError* error = nullptr;
            if (!webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error)) {
                ZLOG_ERROR("Could not store the local server's session cookie: {}", error->message);
                g_error_free(error);
            }
            // An empty callback is allowed; a non-empty one runs even when storing failed, so the
            // caller always continues.
            if (*callback) {
                (*callback)();
            }
        },
        done);
    soup_cookie_free(cookie);
}

} // namespace zeb
