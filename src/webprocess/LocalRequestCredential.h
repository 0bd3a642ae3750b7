#pragma once

#include <string>

typedef struct _WebKitURIRequest WebKitURIRequest;

namespace zeb {

// Lives in the web process: gives the local server's token to requests for the server's own
// origin (http, a loopback name, its port) and takes it off every other request, redirects
// included.
class LocalRequestCredential {
public:
    LocalRequestCredential(int port, std::string token);

    bool isForLocalServer(const char* uri) const;
    void apply(WebKitURIRequest* request) const;

private:
    int port_;
    std::string token_;
};

} // namespace zeb
