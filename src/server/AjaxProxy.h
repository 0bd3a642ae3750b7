#pragma once

#include "bridge/CustomURLWebObject.h"
#include "server/CookieDateFormatter.h"
#include "server/HttpRequest.h"
#include "server/ResponseHandler.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _SoupMessage SoupMessage;
typedef struct _SoupSession SoupSession;
typedef struct _GBytes GBytes;

namespace zeb {

class HttpSession;

// Forwards the page's requests for remote HTTPS servers through the local route "__zeb_proxy"
// and answers with the remote status, body and headers, its cookies rewritten for the page's
// origin. Requests for the host "container.projects" are answered by the load/save module and
// never reach the network. Every request is answered, a remote server that gives no response
// with 502.
class AjaxProxy : public std::enable_shared_from_this<AjaxProxy> {
public:
    static constexpr const char* routeWord = "__zeb_proxy";
    static constexpr const char* loadSaveHost = "container.projects";
    static constexpr unsigned requestTimeoutSeconds = 60;

    // A proxy with the load/save module as its one custom host, registered as the route's
    // handler. The route holds it weakly: once it is gone, the route no longer answers here.
    static std::shared_ptr<AjaxProxy> create();
    static std::shared_ptr<AjaxProxy> create(std::shared_ptr<CustomURLWebObject> loadSaveModule);

    // "http://localhost:PORT/__zeb_proxy/": a remote https://R is requested as proxyURL() + R.
    static std::string proxyURL();
    // The remote URL of a proxied URL; the URL itself when it is not proxied; none when the
    // remote part is not a valid URL.
    static std::optional<std::string> unproxiedURL(const std::string& url);
    static const CookieDateFormatter& cookieDateFormatter();

    // The route handler, on the main queue.
    void handleProxyRequest(const HttpRequest& request, const std::string& remainingPath,
                            const HttpHeaders& headers, std::shared_ptr<ResponseHandler> responseHandler);

private:
    struct ForwardedCookie {
        std::string name;
        std::string value;
        bool httpOnly = false;
        std::optional<std::int64_t> expires; // seconds since 1970
    };
    // The remote answer, taken out of the HTTP client's thread.
    struct RemoteResponse {
        std::optional<std::string> failure; // set when no response arrived
        int status = 0;
        std::vector<std::pair<std::string, std::string>> headers;
        std::vector<ForwardedCookie> cookies;
        std::string contentType;
        std::string body;
    };

    struct Exchange;
    enum class Redirect { none, followed, refused };
    static constexpr int kMaxRedirects = 10;

    AjaxProxy() = default;
    static HttpSession& session();
    // The request headers to forward, or none when a value is not text.
    static std::optional<std::map<std::string, std::string>> forwardedHeaders(const HttpHeaders& headers);
    static void answerCustomRequest(CustomURLResponse custom, ResponseHandler& responseHandler);
    void send(const std::string& remoteURL, const HttpRequest& request,
              const std::map<std::string, std::string>& headers, std::shared_ptr<ResponseHandler> responseHandler);
    static SoupMessage* newMessage(const Exchange& exchange, const std::string& url);
    static void sendHop(SoupSession* session, Exchange* exchange);
    static Redirect followRedirect(SoupSession* session, std::unique_ptr<Exchange>& exchange);
    static RemoteResponse remoteResponse(SoupMessage* message, GBytes* body);
    void respond(const RemoteResponse& response, ResponseHandler& responseHandler) const;

    CustomURLHandler customHandler_;
};

} // namespace zeb
