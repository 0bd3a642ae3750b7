/*
 * Serves the page's requests under the route "__zeb_proxy". handleProxyRequest recovers the remote
 * https URL from the target and lets customHandler_ answer the load/save host. Otherwise it
 * filters the headers and hands a heap-allocated Exchange to the shared HttpSession's thread.
 * There, sendHop sends each hop with the HTTP client's redirects turned off, and followRedirect
 * checks and re-sends any redirect. The final answer is copied out of libsoup objects into a
 * RemoteResponse and posted to the main queue, where respond builds the local answer. The Exchange
 * is owned by whichever asynchronous callback is pending.
 */
#include "server/AjaxProxy.h"

#include "core/LocalServerAddress.h"
#include "core/Log.h"
#include "core/queues/MainQueue.h"
#include "core/UserAgent.h"
#include "server/HttpSession.h"
#include "server/LoadSaveModuleWebObject.h"
#include "server/RequestProxy.h"
#include "core/LocalSessionHeader.h"

#include <glib.h>
#include <libsoup/soup.h>


namespace zeb {
namespace {

// Headers that belong to one connection, or that the HTTP client sets itself from the
// forwarded request: the local host and length, the proxy's marker, and the encodings, which
// the client negotiates so that it can decode what it receives.
bool isDroppedRequestHeader(const std::string& lowerCaseName) {
    // The session header is the page's key to this program; it never leaves for another host.
    // Nor does the referrer, which names the local server and its port.
    static const char* const dropped[] = {"__zeb_proxy", localSessionHeaderKey, "referer", "content-length", "host",
                                          "accept-encoding", "connection", "keep-alive", "transfer-encoding", "te",
                                          "upgrade", "proxy-connection", "trailer"};
    // Comparison is exact, so a name matches only when it is given in lower case.
    for (const char* name : dropped) {
        if (lowerCaseName == name) {
            return true;
        }
    }
    return false;
}

// Headers of the remote answer that do not describe the local answer: its body is decoded and
// sent with a length and framing of its own.
bool isDroppedResponseHeader(const char* name) {
    static const char* const dropped[] = {"Content-Encoding", "Content-Length", "Transfer-Encoding",
                                          "Connection", "Keep-Alive", "Trailer", "Upgrade"};
    for (const char* droppedName : dropped) {
        // Case-insensitive, because remote header names keep whatever case the server used.
        if (g_ascii_strcasecmp(name, droppedName) == 0) {
            return true;
        }
    }
    return false;
}

std::string setCookieValue(const std::string& name, const std::string& value, bool httpOnly,
                           const std::optional<std::int64_t>& expires) {
    // Only the name, value, Path=/ and optionally HttpOnly and Expires are kept; the remote Domain
    // and other attributes are dropped, so the cookie belongs to the local origin.
    std::string text = name + "=" + value + "; Path=/";
    if (httpOnly) {
        text += "; HttpOnly";
    }
    if (expires) {
        // expires is seconds since 1970, formatted by the single shared formatter.
        text += "; Expires=" + AjaxProxy::cookieDateFormatter().string(*expires);
    }
    return text;
}

} // namespace

std::shared_ptr<AjaxProxy> AjaxProxy::create() {
    // The default proxy uses a fresh load/save module as its custom host.
    return create(std::make_shared<LoadSaveModuleWebObject>());
}

std::shared_ptr<AjaxProxy> AjaxProxy::create(std::shared_ptr<CustomURLWebObject> loadSaveModule) {
    // Plain new, because the constructor is private and make_shared cannot reach it.
    std::shared_ptr<AjaxProxy> proxy(new AjaxProxy);
    // URLs of loadSaveHost are answered by the module before any network request is made.
    proxy->customHandler_.setHandler(loadSaveHost, std::move(loadSaveModule));
    // The route keeps only a weak reference; once the last owner releases the proxy, lock fails
    // and the callback returns without answering.
    std::weak_ptr<AjaxProxy> weakProxy = proxy;
    RequestProxy::shared().addCallback(
        routeWord, [weakProxy](const HttpRequest& request, const std::string& remainingPath,
                               const HttpHeaders& headers, std::shared_ptr<ResponseHandler> responseHandler) {
            if (auto proxy = weakProxy.lock()) {
                proxy->handleProxyRequest(request, remainingPath, headers, std::move(responseHandler));
            }
        });
    return proxy;
}

std::string AjaxProxy::proxyURL() {
    // The port is read on every call, so the URL follows the current listening port.
    return "http://localhost:" + std::to_string(LocalServerAddress::port()) + "/" + routeWord + "/";
}

std::optional<std::string> AjaxProxy::unproxiedURL(const std::string& url) {
    const std::string marker = std::string(routeWord) + "/";
    auto first = url.find(marker);
    if (first == std::string::npos) {
        // A URL without the marker is returned unchanged.
        return url;
    }
    auto start = first + marker.size();
    auto next = url.find(marker, start);
    auto remote = "https://" + url.substr(start, next == std::string::npos ? std::string::npos : next - start);
    // A remote part that does not parse as a URI gives none, which callers answer with 404.
    if (!g_uri_is_valid(remote.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        return std::nullopt;
    }
    return remote;
}

const CookieDateFormatter& AjaxProxy::cookieDateFormatter() {
    // A function-local static, built once on first use.
    static const CookieDateFormatter formatter;
    return formatter;
}

HttpSession& AjaxProxy::session() {
    // The proxy sets the user agent of every request itself.
    static auto* shared = new HttpSession(HttpSession::Configuration{"", requestTimeoutSeconds});
    return *shared;
}

void AjaxProxy::handleProxyRequest(const HttpRequest& request, const std::string&, const HttpHeaders& headers,
                                   std::shared_ptr<ResponseHandler> responseHandler) {
    // The route word without a slash behind it names no remote URL either.
    bool proxied = request.target.find(std::string(routeWord) + "/") != std::string::npos;
    auto remoteURL = proxied ? unproxiedURL(request.target) : std::nullopt;
    if (!remoteURL) {
        responseHandler->respond(HttpResponse::text("Missing Original URL", 404));
        return;
    }
    // handle returns true when it has taken the URL; the answer then comes only through the
    // callback.
    bool handledHere = customHandler_.handle(
        *remoteURL, request.method, request.body,
        [responseHandler](CustomURLResponse custom) { answerCustomRequest(std::move(custom), *responseHandler); });
    if (handledHere) {
        return;
    }
    // The headers given with the route are filtered, not request's own.
    auto forwarded = forwardedHeaders(headers);
    if (!forwarded) {
        responseHandler->respond(HttpResponse::text("Invalid headers", 400));
        return;
    }
    // send takes over the response handler; every outcome from here on answers through it.
    send(*remoteURL, request, *forwarded, std::move(responseHandler));
}

std::optional<std::map<std::string, std::string>> AjaxProxy::forwardedHeaders(const HttpHeaders& headers) {
    std::map<std::string, std::string> forwarded;
    // Values of one header are joined with ", " in order. Every value is checked as UTF-8 before
    // the drop test, so bad bytes even in a dropped header fail the request with 400.
    for (const auto& [name, values] : headers) {
        std::string joined;
        for (const auto& value : values) {
            if (!g_utf8_validate(value.c_str(), static_cast<gssize>(value.size()), nullptr)) {
                return std::nullopt;
            }
            joined += (joined.empty() ? "" : ", ") + value;
        }
        if (isDroppedRequestHeader(name)) {
            continue;
        }
        forwarded[name] = joined;
    }
    // count avoids inserting an empty entry; without a page agent, the result is a space followed
    // by the application's agent.
    auto userAgent = forwarded.count("user-agent") ? forwarded["user-agent"] : std::string();
    // The application agent is appended only when it is not already the suffix, so it never
    // appears twice.
    if (!userAgent.ends_with(applicationUserAgent())) {
        forwarded["user-agent"] = userAgent + " " + applicationUserAgent();
    }
    return forwarded;
}

void AjaxProxy::answerCustomRequest(CustomURLResponse custom, ResponseHandler& responseHandler) {
    // The custom status, content type and headers are passed through unchanged.
    auto response = HttpResponse::data(std::move(custom.body), custom.contentType, custom.status);
    for (const auto& [name, value] : custom.headers) {
        response.setHeader(name, value);
    }
    responseHandler.respond(std::move(response));
}

// One proxied request on its way, redirects included; owned by the session's thread.
struct AjaxProxy::Exchange {
    // Keeps the proxy alive until the answer has been delivered on the main queue.
    std::shared_ptr<AjaxProxy> proxy;
    std::shared_ptr<ResponseHandler> responseHandler;
    // The method and body can change when a redirect turns the request into a GET.
    std::string method;
    // Cookie and authorization are removed when a redirect changes host.
    std::map<std::string, std::string> headers;
    std::optional<std::string> body;
    // The message of the current hop, owned by the Exchange and replaced on each redirect.
    SoupMessage* message = nullptr;
    // Counts redirects followed so far; followRedirect refuses once it reaches kMaxRedirects.
    int redirects = 0;
};

void AjaxProxy::send(const std::string& remoteURL, const HttpRequest& request,
                     const std::map<std::string, std::string>& headers,
                     std::shared_ptr<ResponseHandler> responseHandler) {
    // A raw pointer, because ownership passes through libsoup's user data to the completion
    // callback, which takes it back into a unique_ptr.
    auto* exchange = new Exchange{shared_from_this(), std::move(responseHandler), request.method, headers,
                                  request.body};
    exchange->message = newMessage(*exchange, remoteURL);
    // No callback will run for a message that was never created, so the exchange is answered and
    // freed here.
    if (!exchange->message) {
        exchange->responseHandler->respond(HttpResponse::text("Missing Original URL", 404));
        delete exchange;
        return;
    }
    // The exchange is sent on the session's own thread.
    session().perform([exchange](SoupSession* session) { sendHop(session, exchange); });
}

// The message for one hop, or none when the address cannot be sent to. Redirects are followed
// here, not by the HTTP client, so that each target is checked first.
SoupMessage* AjaxProxy::newMessage(const Exchange& exchange, const std::string& url) {
    // HttpSession::canSend is checked first; soup_message_new also yields null for a URL it cannot
    // parse.
    SoupMessage* message =
        HttpSession::canSend(url) ? soup_message_new(exchange.method.c_str(), url.c_str()) : nullptr;
    if (!message) {
        return nullptr;
    }
    // Without this flag, libsoup would follow redirects itself and the target checks in
    // followRedirect would never run.
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* outgoing = soup_message_get_request_headers(message);
    for (const auto& [name, value] : exchange.headers) {
        // replace leaves one value per name.
        soup_message_headers_replace(outgoing, name.c_str(), value.c_str());
    }
    if (exchange.body) {
        // The message keeps its own reference to the bytes, so the local reference is dropped
        // right after.
        GBytes* body = g_bytes_new(exchange.body->data(), exchange.body->size());
        soup_message_set_request_body_from_bytes(message, nullptr, body);
        g_bytes_unref(body);
    }
    return message;
}

void AjaxProxy::sendHop(SoupSession* session, Exchange* exchange) {
    soup_session_send_and_read_async(
        session, exchange->message, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes ownership back; the exchange is freed on every path out unless followRedirect
            // releases it to the next hop.
            std::unique_ptr<Exchange> finished(static_cast<Exchange*>(data));
            GError* error = nullptr;
            GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
            RemoteResponse response;
            if (!body) {
                // On a transport error there is no body; the error text becomes the failure, which
                // is answered with 502.
                response.failure = error->message;
                g_error_free(error);
            } else {
                // When the redirect is followed, finished has been released and must not be
                // touched again, hence the early return below.
                auto redirect = followRedirect(SOUP_SESSION(source), finished);
                if (redirect == Redirect::none) {
                    response = remoteResponse(finished->message, body);
                } else if (redirect == Redirect::refused) {
                    // A refused redirect is reported as a failure and answered with 502, like a
                    // missing response.
                    response.failure = "a redirect to an address the proxy does not serve";
                }
                g_bytes_unref(body);
                if (redirect == Redirect::followed) {
                    return;
                }
            }
            // The message can be null after a refused redirect, because followRedirect has already
            // released the old message.
            if (finished->message) {
                g_object_unref(finished->message);
            }
            // Moved out so that the exchange is freed on this thread while only the proxy and the
            // handler travel to the main queue.
            auto proxy = std::move(finished->proxy);
            auto responseHandler = std::move(finished->responseHandler);
            MainQueue::async([proxy, responseHandler, response = std::move(response)] {
                proxy->respond(response, *responseHandler);
            });
        },
        exchange);
}

// Follows a redirect to an https address, the only kind the proxy's own address form names;
// a redirect anywhere else (a local service on http, say) is answered as no response.
AjaxProxy::Redirect AjaxProxy::followRedirect(SoupSession* session, std::unique_ptr<Exchange>& exchange) {
    SoupMessage* message = exchange->message;
    guint status = soup_message_get_status(message);
    const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
    // A 304 or a 3xx without Location is not followed; it goes back to the page as an ordinary
    // answer.
    if (!SOUP_STATUS_IS_REDIRECTION(status) || status == SOUP_STATUS_NOT_MODIFIED || !location) {
        return Redirect::none;
    }
    GUri* next = g_uri_parse_relative(soup_message_get_uri(message), location, GUriFlags(SOUP_HTTP_URI_FLAGS), nullptr);
    // Only https targets are followed, and only while fewer than 10 redirects have been taken; the
    // eleventh is refused.
    bool allowed = next && g_strcmp0(g_uri_get_scheme(next), "https") == 0 && exchange->redirects < kMaxRedirects;
    std::string target;
    bool sameHost = false;
    if (next) {
        gchar* text = g_uri_to_string(next);
        target = text;
        g_free(text);
        // The hosts are compared before next is released, since the host string belongs to it.
        sameHost = g_strcmp0(g_uri_get_host(next), g_uri_get_host(soup_message_get_uri(message))) == 0;
        g_uri_unref(next);
    }
    if (!allowed) {
        ZLOG_WARNING("The proxy does not follow a redirect to {}", location);
        return Redirect::refused;
    }
    // A 303 always becomes a bodiless GET; a 301 or 302 does so only for POST; a 307 or 308 keeps
    // the method and body.
    if (status == SOUP_STATUS_SEE_OTHER ||
        ((status == SOUP_STATUS_MOVED_PERMANENTLY || status == SOUP_STATUS_FOUND) && exchange->method == "POST")) {
        exchange->method = "GET";
        exchange->body.reset();
    }
    if (!sameHost) {
        // What the page sent for one host is not for another.
        exchange->headers.erase("cookie");
        exchange->headers.erase("authorization");
    }
    ++exchange->redirects;
    // The old message is released first; if the new one cannot be made, message stays null, which
    // sendHop's callback checks.
    g_object_unref(message);
    exchange->message = newMessage(*exchange, target);
    if (!exchange->message) {
        return Redirect::refused;
    }
    // Ownership moves into the next hop's callback.
    sendHop(session, exchange.release());
    return Redirect::followed;
}

AjaxProxy::RemoteResponse AjaxProxy::remoteResponse(SoupMessage* message, GBytes* body) {
    RemoteResponse response;
    response.status = static_cast<int>(soup_message_get_status(message));
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer into) {
            // A header the server repeats stays as separate pairs here; respond joins them.
            static_cast<RemoteResponse*>(into)->headers.emplace_back(name, value);
        },
        &response);
    // Only the name, value, HttpOnly and expiry of each parsed cookie are kept.
    GSList* cookies = soup_cookies_from_response(message);
    for (GSList* item = cookies; item; item = item->next) {
        auto* cookie = static_cast<SoupCookie*>(item->data);
        GDateTime* expires = soup_cookie_get_expires(cookie);
        response.cookies.push_back({soup_cookie_get_name(cookie), soup_cookie_get_value(cookie),
                                    soup_cookie_get_http_only(cookie) != FALSE,
                                    expires ? std::optional<std::int64_t>(g_date_time_to_unix(expires)) : std::nullopt});
    }
    soup_cookies_free(cookies);
    const char* contentType = soup_message_headers_get_one(headers, "Content-Type");
    response.contentType = contentType ? contentType : "";
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
    // g_bytes_get_data can return null for an empty body; assigning "" with size 0 keeps the body
    // empty.
    response.body.assign(data ? data : "", size);
    return response;
}

void AjaxProxy::respond(const RemoteResponse& response, ResponseHandler& responseHandler) const {
    if (response.failure) {
        ZLOG_ERROR("Invlaid headers");
        ZLOG_WARNING("No response from the remote server: {}", *response.failure);
        responseHandler.respond(HttpResponse::text("Bad Gateway: no response from the remote server", 502));
        return;
    }
    // A header the remote server repeats is passed on as one, its values joined.
    std::map<std::string, std::string> passedOn;
    for (const auto& [name, value] : response.headers) {
        // Set-Cookie is skipped here and rebuilt from the parsed cookies below.
        if (isDroppedResponseHeader(name.c_str()) || g_ascii_strcasecmp(name.c_str(), "Set-Cookie") == 0) {
            continue;
        }
        auto [entry, isNew] = passedOn.emplace(name, value);
        if (!isNew) {
            // For example, "X-A: 1" and "X-A: 2" become "X-A: 1, 2"; the map is case-sensitive, so
            // "x-a" would stay a separate entry.
            entry->second += ", " + value;
        }
    }
    auto& added = responseHandler.addedHeaders();
    for (const auto& [name, value] : passedOn) {
        // Assignment replaces any value already added under the same name.
        added[name] = {value};
    }
    for (const auto& cookie : response.cookies) {
        // Each cookie gets its own Set-Cookie value; they are not joined.
        added["Set-Cookie"].push_back(setCookieValue(cookie.name, cookie.value, cookie.httpOnly, cookie.expires));
    }
    if (response.body.empty()) {
        // An empty body is answered as empty text carrying the remote status, without the remote
        // content type.
        responseHandler.respond(HttpResponse::text("", response.status));
        return;
    }
    responseHandler.respond(HttpResponse::data(response.body, response.contentType, response.status));
}

} // namespace zeb
