/*
 * Publishes the local server's port through an atomic, so any thread may read it; port() is 0
 * until setPort runs.
 */
#include "core/LocalServerAddress.h"

#include <atomic>

namespace zeb {
namespace {
std::atomic<int> currentPort{0};
}

int LocalServerAddress::port() {
    return currentPort.load();
}

void LocalServerAddress::setPort(int port) {
    currentPort = port;
}

std::string LocalServerAddress::origin() {
    return "http://localhost:" + std::to_string(port());
}

std::string LocalServerAddress::fileRouteURL(const std::string& absolutePath) {
    auto relative = absolutePath.empty() || absolutePath[0] != '/' ? absolutePath
                                                                   : absolutePath.substr(1);
    return origin() + "/_file/" + relative;
}

} // namespace zeb
