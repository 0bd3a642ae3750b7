#pragma once

#include "server/HttpRequest.h"

#include <atomic>
#include <string>

namespace zeb {

// Admits only requests addressed to this server by its loopback name and port and carrying
// the per-launch session cookie, so that other local processes and pages that rebind a DNS
// name to the loopback address cannot read through the server.
class AccessGuard {
public:
    AccessGuard(std::string cookieName, std::string cookieValue);
    // The server's port, once it listens; until then nothing is admitted.
    void setPort(int port) { port_ = port; }

    bool admits(const HttpRequest& request) const;
    bool hostIsAllowed(const HttpRequest& request) const;
    bool carriesSessionCookie(const HttpRequest& request) const;
    static std::string newSessionValue();

private:
    std::atomic<int> port_{0};
    std::string cookieName_;
    std::string cookieValue_;
};

} // namespace zeb
