/*
 * Finds the folder that holds the web process extension module and points the shared web context
 * at it. It then hands each starting web process the local server's port and session token as that
 * process's initialization data.
 */
#include "shell/webprocess/WebProcessExtensions.h"

#include "core/FatalError.h"
#include "server/RequestProxy.h"

#include <webkit2/webkit2.h>

#include <filesystem>

namespace zeb {
namespace {

constexpr const char* kModuleName = "libzeb_web_extension.so";

void initializeExtensions(WebKitWebContext* context, gpointer) {
    auto& proxy = RequestProxy::shared();
    // Packs the data as a tuple of a 32-bit integer and a string, the layout the extension must
    // unpack.
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new("(is)", static_cast<gint32>(proxy.port()), proxy.sessionToken().c_str()));
}

} // namespace

std::string WebProcessExtensions::directory() {
    std::error_code error;
    // If the link cannot be read, only the build-time folder is tried. The candidates are tried in
    // order, and the first one that holds the module wins.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    std::vector<std::filesystem::path> candidates;
    if (!error) {
        candidates.push_back(executable.parent_path() / "web-extensions");
        candidates.push_back(executable.parent_path() / "../lib/zeb-desktop/web-extensions");
    }
    candidates.emplace_back(ZEB_BUILD_WEB_EXTENSIONS);
    for (const auto& candidate : candidates) {
        if (std::filesystem::exists(candidate / kModuleName, error)) {
            return std::filesystem::canonical(candidate, error).string();
        }
    }
    return {};
}

void WebProcessExtensions::attach(WebKitWebContext* context) {
    auto folder = directory();
    if (folder.empty()) {
        // Without it no request would carry the server's token and every page would stay blank.
        fatalError(std::string("The web process extension ") + kModuleName +
                   " is missing: it belongs next to the program or in lib/zeb-desktop/web-extensions");
    }
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(initializeExtensions), nullptr);
}

} // namespace zeb
