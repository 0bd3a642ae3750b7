/*
 * Decides for each WebKit request whether it targets the local server, and sets the session header
 * to the token if so or strips it otherwise.
 */
#include "webprocess/LocalRequestCredential.h"

#include "core/LocalSessionHeader.h"

#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace zeb {

LocalRequestCredential::LocalRequestCredential(int port, std::string token) : port_(port), token_(std::move(token)) {}

bool LocalRequestCredential::isForLocalServer(const char* uri) const {
    // A non-positive port matches nothing, so then no request is given the token.
    if (!uri || port_ <= 0) {
        return false;
    }
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) {
        return false;
    }
    const char* host = g_uri_get_host(parsed);
    bool local = g_strcmp0(g_uri_get_scheme(parsed), "http") == 0 && g_uri_get_port(parsed) == port_ &&
                 g_uri_get_userinfo(parsed) == nullptr && host &&
                 (std::strcmp(host, "localhost") == 0 || std::strcmp(host, "127.0.0.1") == 0 ||
                  std::strcmp(host, "::1") == 0);
    g_uri_unref(parsed);
    return local;
}

void LocalRequestCredential::apply(WebKitURIRequest* request) const {
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    if (!headers) {
        return;
    }
    if (isForLocalServer(webkit_uri_request_get_uri(request))) {
        // Replace, not append, so a header already present is overwritten with token_.
        soup_message_headers_replace(headers, localSessionHeader, token_.c_str());
    } else if (soup_message_headers_get_one(headers, localSessionHeader)) {
        // Only when present: removing from an untouched request's headers breaks its load.
        soup_message_headers_remove(headers, localSessionHeader);
    }
}

} // namespace zeb
