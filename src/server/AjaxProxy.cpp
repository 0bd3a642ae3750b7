#include "server/AjaxProxy.h"

#include "core/LocalServerAddress.h"

#include <glib.h>

namespace zeb {

std::string AjaxProxy::proxyURL() {
    return "http://localhost:" + std::to_string(LocalServerAddress::port()) + "/" + routeWord + "/";
}

std::optional<std::string> AjaxProxy::unproxiedURL(const std::string& url) {
    const std::string marker = std::string(routeWord) + "/";
    auto first = url.find(marker);
    if (first == std::string::npos) {
        return url;
    }
    auto start = first + marker.size();
    auto next = url.find(marker, start);
    auto remote = "https://" + url.substr(start, next == std::string::npos ? std::string::npos : next - start);
    if (!g_uri_is_valid(remote.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        return std::nullopt;
    }
    return remote;
}

} // namespace zeb
