#pragma once


typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace zeb {

// The one shared, persistent web context and website data store of every web view, so that
// cookies, local storage and caches are shared among them and kept across launches.
class CookieManager {
public:
    CookieManager();
    ~CookieManager();
    CookieManager(const CookieManager&) = delete;
    CookieManager& operator=(const CookieManager&) = delete;

    static CookieManager& shared();

    WebKitWebContext* webViewProcessPool() const { return context_; }
    WebKitWebsiteDataManager* websiteDataStore() const { return dataManager_; }

private:
    WebKitWebsiteDataManager* dataManager_ = nullptr;
    WebKitWebContext* context_ = nullptr;
};

} // namespace zeb
