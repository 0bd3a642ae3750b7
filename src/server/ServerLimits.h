#pragma once

#include <chrono>
#include <cstddef>

namespace zeb {

// What one client may hold of the local server, so that no local process can exhaust it.
struct ServerLimits {
    // The largest request head (request line and headers); a larger one is answered 431.
    // libsoup drops connections whose head passes 64 KiB, so this stays below that.
    std::size_t maxHeadBytes = 63 << 10;
    // The largest request body read into memory; a larger one is answered 413 before it is read.
    std::size_t maxBodyBytes = std::size_t{128} << 20;
    // Open connections over all threads; past it the longest-idle connection is closed.
    std::size_t maxConnections = 256;
    // A new connection must deliver its first request's headers within this time.
    std::chrono::milliseconds firstHeadersTimeout{5000};
    // A kept-alive connection waiting for its next request's headers is closed after this time.
    std::chrono::milliseconds idleTimeout{15000};
    // After a refused request the rest of its body is read and dropped this long, so that the
    // client reads the answer before the connection closes.
    std::chrono::milliseconds lingerTimeout{2000};
    // Threads that parse requests; connections are spread over them.
    int threads = 2;
};

} // namespace zeb
