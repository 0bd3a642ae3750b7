#pragma once

#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace zeb {

// Loads the program's extension into every web process of a web context and hands it the local
// server's port and token when the process starts (never through the environment, which child
// processes would inherit).
class WebProcessExtensions {
public:
    static void attach(WebKitWebContext* context);
    // The folder holding the extension: next to the program in a build, under lib/ when installed.
    static std::string directory();
};

} // namespace zeb
