#pragma once

#include "server/HttpResponse.h"

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// Delivers exactly one response of a local route, with the access-control headers that
// every local response carries. It may be completed from any thread.
class ResponseHandler {
public:
    using Completion = std::function<void(std::optional<HttpResponse>)>;

    explicit ResponseHandler(Completion completionBlock);
    ~ResponseHandler();

    // Headers a route adds to its response before answering; several values per name.
    std::map<std::string, std::vector<std::string>>& addedHeaders() { return addedHeaders_; }
    // Adds `addedHeaders` and the two access-control headers to the response.
    void addHeaders(HttpResponse& response) const;
    // Delivers the response (none: the server's default error answer). Later calls are ignored.
    void complete(std::optional<HttpResponse> response);
    // Adds the headers and delivers the response.
    void respond(HttpResponse response);

private:
    Completion completionBlock_;
    std::map<std::string, std::vector<std::string>> addedHeaders_;
    std::atomic<bool> completed_{false};
};

} // namespace zeb
