#pragma once

#include "server/HttpRequest.h"
#include "server/LocalHttpServer.h"
#include "server/ResponseHandler.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zeb {

class DeviceStorageManager;

class AccessGuard;
class WebsiteDataCleaner;

// The local HTTP server on the loopback host: the start folder under "_webapp" and the
// registered routes, chosen by the first path component. Route handlers run on the main queue.
// Only requests addressed to this server's loopback name and carrying the per-launch session
// token are served.
class RequestProxy {
public:
    using RouteHandler = std::function<void(const HttpRequest& request, const std::string& remainingPath,
                                            const HttpHeaders& headers,
                                            std::shared_ptr<ResponseHandler> responseHandler)>;

    // Created on first use, which starts the server.
    static RequestProxy& shared();
    // Set before the first use; the server cleans the web views' caches when it starts.
    static void setWebsiteDataCleaner(WebsiteDataCleaner* cleaner);

    int port() const { return port_; }
    // The per-launch token the program's web views send in the session header.
    const std::string& sessionToken() const { return sessionToken_; }
    // Registers the handler of a route word; a later registration replaces an earlier one.
    void addCallback(const std::string& routeWord, RouteHandler handler);
    std::shared_ptr<const RouteHandler> callback(const std::string& routeWord) const;
    // The stored port of the last run when it is a whole number an unprivileged server can
    // take, else 0: any free port.
    static int portToListenOn(const nlohmann::json& stored);

private:
    RequestProxy();
    void setup();
    void createWebServer();
    // Refuses a request before its body is read, unless the guard admits it.
    std::optional<HttpResponse> admission(const HttpRequest& head) const;
    static nlohmann::json storedPort(const DeviceStorageManager& settings);
    // Runs on the server's thread.
    void handle(LocalHttpServer::IncomingRequest& incoming);
    static void answerRanges(LocalHttpServer::IncomingRequest& incoming);
    std::optional<HttpResponse> webappResponse(const HttpRequest& request) const;

    mutable std::mutex callbacksMutex_;
    std::map<std::string, std::shared_ptr<const RouteHandler>> callbacks_;
    std::unique_ptr<LocalHttpServer> webserver_;
    int port_ = 0;
    std::string sessionToken_;
    std::unique_ptr<AccessGuard> guard_;
    std::string webappFolder_;
};

} // namespace zeb
