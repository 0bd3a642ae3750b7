/*
 * Creates the single shared web context on a website data manager. Its data lives under the
 * application-support folder and its cache beside the temporary folder; cookies are stored in an
 * SQLite file in the data folder, and the web process extension is attached to the context.
 * SingleInstance keeps it to one instance, and shared() fails when none exists yet.
 */
#include "shell/webview/CookieManager.h"

#include "core/AppDirectories.h"
#include "core/SingleInstance.h"
#include "core/Log.h"
#include "shell/webprocess/WebProcessExtensions.h"

#include <webkit2/webkit2.h>


namespace zeb {
CookieManager::CookieManager() {
    SingleInstance<CookieManager>::claim(this, "The shared CookieManager instance must be a singleton");
    auto dataDirectory = AppDirectories::applicationSupport() + "/WebKit";
    auto cacheDirectory = AppDirectories::temporary() + "/../WebKit";
    dataManager_ = WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", dataDirectory.c_str(),
                     "base-cache-directory", cacheDirectory.c_str(), nullptr));
    context_ = webkit_web_context_new_with_website_data_manager(dataManager_);
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context_),
                                                 (dataDirectory + "/cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    WebProcessExtensions::attach(context_);
}

CookieManager::~CookieManager() {
    // The context is released before the data manager it was built on.
    g_object_unref(context_);
    g_object_unref(dataManager_);
    SingleInstance<CookieManager>::release(this);
}

CookieManager& CookieManager::shared() {
    return SingleInstance<CookieManager>::get("CookieManager was used before it was created");
}

} // namespace zeb
