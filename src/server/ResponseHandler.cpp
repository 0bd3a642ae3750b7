/*
 * Wraps a completion callback so that exactly one answer reaches it. complete sets an atomic flag
 * and ignores later calls, respond adds the route's headers first, and the destructor sends a 500
 * when nothing was sent.
 */
#include "server/ResponseHandler.h"

#include "core/Log.h"

namespace zeb {

ResponseHandler::ResponseHandler(Completion completionBlock)
    : completionBlock_(std::move(completionBlock)) {}

ResponseHandler::~ResponseHandler() {
    if (!completed_) {
        // Every request is answered, even by a route that dropped its handler.
        ZLOG_ERROR("A local route dropped its request without answering");
        auto response = HttpResponse::text("Internal Server Error", 500);
        // The 500 carries the same headers a route's own answer would.
        addHeaders(response);
        complete(std::move(response));
    }
}

void ResponseHandler::addHeaders(HttpResponse& response) const {
    for (const auto& [name, values] : addedHeaders_) {
        for (const auto& value : values) {
            response.addHeader(name, value);
        }
    }
    response.setHeader("Access-Control-Allow-Credentials", "true");
    response.setHeader("Access-Control-Allow-Origin", "http://localhost:8080");
}

void ResponseHandler::complete(std::optional<HttpResponse> response) {
    // exchange returns the earlier value, so of two racing calls only the one that saw false runs
    // the callback.
    if (completed_.exchange(true)) {
        ZLOG_ERROR("A local route answered one request twice");
        return;
    }
    completionBlock_(std::move(response));
}

void ResponseHandler::respond(HttpResponse response) {
    addHeaders(response);
    complete(std::move(response));
}

} // namespace zeb
