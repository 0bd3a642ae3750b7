/*
 * Builds the user agent from the main bundle's identifier and version keys only once, in a
 * function-local static that C++ initializes thread-safely on first call.
 */
#include "core/UserAgent.h"

#include "core/Bundle.h"

namespace zeb {

const std::string& applicationUserAgent() {
    static const std::string userAgent = [] {
        const auto& bundle = Bundle::main();
        return "zebosx.default." + bundle.bundleIdentifier() + "/" +
               bundle.infoString("CFBundleShortVersionString") + "." +
               bundle.infoString("CFBundleVersion");
    }();
    return userAgent;
}

} // namespace zeb
