// Serves a folder of web-app files as a content server for incremental updates.
#include "ContentServer.h"

#include "core/StandardOptions.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Printed on a wrong command line and, through StandardOptions, on request.
constexpr const char* usage = "usage: zeb-content-server [--port N] WEBAPP_FOLDER\n"
                              "Serves the file map and the missing-files archive of the folder on loopback.";

} // namespace

int main(int argc, char** argv) {
    // Used when no --port is given.
    int port = 8710;
    std::string folder;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        if (auto status = zeb::StandardOptions::answer(argument, usage, "zeb-content-server " ZEB_VERSION)) {
            return *status;
        }
        if (argument == "--port" && index + 1 < argc) {
            port = std::atoi(argv[++index]);
        } else if (folder.empty() && !argument.starts_with("-")) {
            folder = argument;
        } else {
            folder.clear();
            break;
        }
    }
    if (folder.empty()) {
        return zeb::StandardOptions::refuse(usage);
    }
    try {
        // The server lives in this scope and keeps serving while the main loop runs.
        zeb::ContentServer server(folder, port);
        std::printf("file map:      %s%s\n", server.origin().c_str(), zeb::ContentServer::filemapPath);
        std::printf("missing files: %s%s\n", server.origin().c_str(), zeb::ContentServer::missingFilesPath);
        // Flushed so a program reading piped output sees both URLs at once.
        std::fflush(stdout);
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        // Nothing quits the loop, so the program serves until the process is ended.
        g_main_loop_run(loop);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zeb-content-server: %s\n", error.what());
        return 1;
    }
    return 0;
}
