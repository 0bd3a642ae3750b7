#pragma once

#include <optional>
#include <string>

namespace zeb {

// Forwards the page's requests for remote HTTPS servers through the local route "__zeb_proxy".
class AjaxProxy {
public:
    static constexpr const char* routeWord = "__zeb_proxy";

    // "http://localhost:PORT/__zeb_proxy/": a remote https://R is requested as proxyURL() + R.
    static std::string proxyURL();
    // The remote URL of a proxied URL; the URL itself when it is not proxied; none when the
    // remote part is not a valid URL.
    static std::optional<std::string> unproxiedURL(const std::string& url);
};

} // namespace zeb
