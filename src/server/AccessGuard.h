#pragma once

#include "server/HttpRequest.h"

#include <atomic>
#include <string>

namespace zeb {

// Admits only requests addressed to this server by its loopback name and port, carrying the
// per-launch session token in the session header (which the program's web views add only to
// requests for this server's own port) and sent by a document of this server's own origin, so
// that other local processes, pages that rebind a DNS name to the loopback address and pages of
// other origins (another port of localhost included) cannot read or write through the server.
class AccessGuard {
public:
    explicit AccessGuard(std::string sessionToken);
    // The server's port, once it listens; until then nothing is admitted.
    void setPort(int port) { port_ = port; }

    bool admits(const HttpRequest& request) const;
    bool hostIsAllowed(const HttpRequest& request) const;
    bool carriesSessionToken(const HttpRequest& request) const;
    // No Origin header, or this server's origin; no Sec-Fetch-Site, or a same-origin or
    // user-initiated request.
    bool originIsAllowed(const HttpRequest& request) const;
    static std::string newSessionToken();

private:
    bool isOwnAuthority(const std::string& authority) const;

    std::atomic<int> port_{0};
    std::string sessionToken_;
};

} // namespace zeb
