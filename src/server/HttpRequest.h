#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// Request headers by lower-case name; a repeated header keeps every value in order.
using HttpHeaders = std::map<std::string, std::vector<std::string>>;

// A request of the local HTTP server, copied out of the server's thread so that route
// handlers can run on the main queue.
struct HttpRequest {
    std::string method;
    std::string url;   // absolute: http://localhost:PORT/path?query
    std::string path;  // decoded path
    // The path and query as the client wrote them, percent escapes kept: what a proxied
    // address is rebuilt from, so that an escaped "/", "?" or "#" keeps its meaning.
    std::string target;
    std::string query; // raw query text without "?", empty when none
    HttpHeaders headers;
    std::optional<std::string> body; // present for data requests

    // The first value of a header (name in any letter case); none when absent.
    std::optional<std::string> header(const std::string& name) const;
};

} // namespace zeb
