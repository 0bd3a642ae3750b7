#pragma once

#include <string>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace zeb {

// Keeps the bridge's message handler out of reach of documents of other origins and of frames.
// The handler lives in an isolated script world that only our own relay script runs in, and
// that script runs only in the top frame and relays only for documents of the local server's
// origin. The page's scripts post through a stand-in in their own world, which hands each
// message to the relay as a DOM event on the top window; a cross-origin frame cannot reach
// that window, and a page of another origin in the top frame finds no relay.
class BridgeWorld {
public:
    static constexpr const char* worldName = "zeb-bridge";
    static constexpr const char* relayEvent = "zeb-bridge-message";

    // Adds the relay script and registers the handler in the isolated world.
    static void install(WebKitUserContentManager* manager, const std::string& handlerName,
                        const std::string& allowedOrigin);
    static std::string relayScript(const std::string& handlerName, const std::string& allowedOrigin);
};

} // namespace zeb
