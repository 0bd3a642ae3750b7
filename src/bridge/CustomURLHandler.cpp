/*
 * Routes local HTTP requests by the URL's host to registered custom URL objects. A later
 * setHandler for the same host replaces the earlier object.
 */
#include "bridge/CustomURLWebObject.h"

#include <glib.h>

namespace zeb {

void CustomURLHandler::setHandler(const std::string& host, std::shared_ptr<CustomURLWebObject> object) {
    handlers_[host] = std::move(object);
}

bool CustomURLHandler::handle(const std::string& url, const std::string& method,
                              const std::optional<std::string>& body,
                              CustomURLWebObject::Completion completion) {
    // An unparsable URL, or one without a host, returns false so the caller keeps its normal
    // handling.
    GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!parsed) {
        return false;
    }
    const char* host = g_uri_get_host(parsed);
    auto found = host ? handlers_.find(host) : handlers_.end();
    // The host string belongs to the parsed URI, so the lookup has to finish before the unref.
    g_uri_unref(parsed);
    if (found == handlers_.end()) {
        return false;
    }
    found->second->handle(url, method, body, std::move(completion));
    return true;
}

} // namespace zeb
