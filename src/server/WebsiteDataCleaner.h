#pragma once

namespace zeb {

// Cleans the web views' website data; implemented by the shell. Both operations complete
// asynchronously and only log.
class WebsiteDataCleaner {
public:
    virtual ~WebsiteDataCleaner() = default;
    // Disk cache, memory cache and offline application cache; cookies and local storage stay.
    virtual void cleanWebviewCache() = 0;
    // Every kind of website data, cookies and local storage included.
    virtual void cleanAllWebsiteData() = 0;
};

} // namespace zeb
