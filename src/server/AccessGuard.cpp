/*
 * Decides whether a request to the local server is admitted by checking its Host header, its
 * session-token header and its Origin and Sec-Fetch-Site headers. All three checks compare against
 * the port given through setPort and the token given at construction. newSessionToken makes the
 * per-launch token from 16 random bytes as 32 hexadecimal characters.
 */
#include "server/AccessGuard.h"

#include "core/FatalError.h"
#include "core/LocalSessionHeader.h"

#include <glib.h>
#include <sys/random.h>

namespace zeb {

AccessGuard::AccessGuard(std::string sessionToken) : sessionToken_(std::move(sessionToken)) {}

bool AccessGuard::admits(const HttpRequest& request) const {
    // The && short-circuits, so a request with a wrong host is refused without the token or origin
    // being examined.
    return hostIsAllowed(request) && carriesSessionToken(request) && originIsAllowed(request);
}

bool AccessGuard::isOwnAuthority(const std::string& authority) const {
    // The atomic is read once, so all three authority forms are compared against the same port.
    int listening = port_;
    // The port stays 0 until setPort, so every request is refused before the server listens.
    if (listening == 0) {
        return false;
    }
    auto port = ":" + std::to_string(listening);
    return authority == "localhost" + port || authority == "127.0.0.1" + port || authority == "[::1]" + port;
}

bool AccessGuard::hostIsAllowed(const HttpRequest& request) const {
    auto host = request.header("host");
    // A request without a Host header is refused.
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
            // Any other value, such as "cross-site" or "same-site", refuses the request.
            if (site != "same-origin" && site != "none") {
                return false;
            }
        }
    }
    // A request with neither header passes this check; it still needs the token.
    return true;
}

bool AccessGuard::carriesSessionToken(const HttpRequest& request) const {
    auto found = request.headers.find(localSessionHeaderKey);
    // The header must appear with exactly one value; a missing or repeated header is refused.
    if (found == request.headers.end() || found->second.size() != 1) {
        return false;
    }
    const std::string& sent = found->second.front();
    // Differing lengths end the check early; this reveals only the length, which is always 32 for
    // tokens from newSessionToken.
    if (sent.size() != sessionToken_.size()) {
        return false;
    }
    // Compared in constant time: the token is the key to every file the server can read.
    unsigned char difference = 0;
    // Differences are ORed together, so the loop always runs the full length wherever the first
    // mismatch lies.
    for (std::size_t index = 0; index < sent.size(); ++index) {
        difference |= static_cast<unsigned char>(sent[index] ^ sessionToken_[index]);
    }
    return difference == 0;
}

std::string AccessGuard::newSessionToken() {
    unsigned char bytes[16];
    // With flags 0, getrandom blocks until the kernel's pool is ready; a failure or short read
    // ends the program rather than issuing a weaker token.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        fatalError("No random bytes for the local server's session token");
    }
    static const char digits[] = "0123456789abcdef";
    std::string value;
    // Each byte becomes two hex digits, high nibble first: 0x3f gives "3f", so 16 bytes give 32
    // characters.
    for (unsigned char byte : bytes) {
        value += digits[byte >> 4];
        value += digits[byte & 15];
    }
    return value;
}

} // namespace zeb
