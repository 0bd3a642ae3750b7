#pragma once

#include "server/WebsiteDataCleaner.h"

#include <functional>
#include <vector>

namespace zeb {

// Cleans the shared website data store. A full cleaning removes the local server's session
// cookie too, so it is put back afterwards; work that needs the cookie waits with `whenIdle`.
class WebCommPlatformHandler : public WebsiteDataCleaner {
public:
    static WebCommPlatformHandler& shared();

    void cleanWebviewCache() override;
    void cleanAllWebsiteData() override;
    // Runs the work once no full cleaning is pending (at once when none is).
    void whenIdle(std::function<void()> work);

private:
    void fullCleaningFinished();

    int pendingFullCleanings_ = 0;
    std::vector<std::function<void()>> waiting_;
};

} // namespace zeb
