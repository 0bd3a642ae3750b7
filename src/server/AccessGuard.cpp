#include "server/AccessGuard.h"

#include "core/FatalError.h"

#include <glib.h>
#include <sys/random.h>
#include <libsoup/soup.h>

namespace zeb {

AccessGuard::AccessGuard(std::string cookieName, std::string cookieValue)
    : cookieName_(std::move(cookieName)), cookieValue_(std::move(cookieValue)) {}

bool AccessGuard::admits(const HttpRequest& request) const {
    return hostIsAllowed(request) && carriesSessionCookie(request) && originIsAllowed(request);
}

bool AccessGuard::isOwnAuthority(const std::string& authority) const {
    int listening = port_;
    if (listening == 0) {
        return false;
    }
    auto port = ":" + std::to_string(listening);
    return authority == "localhost" + port || authority == "127.0.0.1" + port || authority == "[::1]" + port;
}

bool AccessGuard::hostIsAllowed(const HttpRequest& request) const {
    auto host = request.header("host");
    return host && isOwnAuthority(*host);
}

bool AccessGuard::originIsAllowed(const HttpRequest& request) const {
    const auto& headers = request.headers;
    if (auto origins = headers.find("origin"); origins != headers.end()) {
        for (const auto& origin : origins->second) {
            const std::string scheme = "http://";
            if (origin.rfind(scheme, 0) != 0 || !isOwnAuthority(origin.substr(scheme.size()))) {
                return false; // another origin, or "null" for an opaque one
            }
        }
    }
    if (auto sites = headers.find("sec-fetch-site"); sites != headers.end()) {
        for (const auto& site : sites->second) {
            if (site != "same-origin" && site != "none") {
                return false;
            }
        }
    }
    return true;
}

bool AccessGuard::carriesSessionCookie(const HttpRequest& request) const {
    auto found = request.headers.find("cookie");
    if (found == request.headers.end()) {
        return false;
    }
    for (const auto& header : found->second) {
        GHashTable* cookies = soup_header_parse_semi_param_list(header.c_str());
        auto* value = static_cast<const char*>(g_hash_table_lookup(cookies, cookieName_.c_str()));
        bool matches = value && cookieValue_ == value;
        soup_header_free_param_list(cookies);
        if (matches) {
            return true;
        }
    }
    return false;
}

std::string AccessGuard::newSessionValue() {
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        fatalError("No random bytes for the local server's session cookie");
    }
    static const char digits[] = "0123456789abcdef";
    std::string value;
    for (unsigned char byte : bytes) {
        value += digits[byte >> 4];
        value += digits[byte & 15];
    }
    return value;
}

} // namespace zeb
