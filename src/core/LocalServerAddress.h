#pragma once

#include <string>

namespace zeb {

// Where the local HTTP server listens; published by the server once it has started.
class LocalServerAddress {
public:
    static int port();
    static void setPort(int port);
    // "http://localhost:PORT"
    static std::string origin();
    // The local-file route address of an absolute file path.
    static std::string fileRouteURL(const std::string& absolutePath);
};

} // namespace zeb
