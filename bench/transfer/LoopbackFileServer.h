#pragma once

#include <string>
#include <sys/types.h>

namespace zeb::bench {

// A plain HTTP server in a child process on the loopback interface, so that its memory never
// counts for the process under measurement: GET /file answers the given file, and POST or PUT
// /upload takes any body.
class LoopbackFileServer {
public:
    explicit LoopbackFileServer(const std::string& filePath);
    ~LoopbackFileServer();
    LoopbackFileServer(const LoopbackFileServer&) = delete;
    LoopbackFileServer& operator=(const LoopbackFileServer&) = delete;

    std::string url(const std::string& path) const;

private:
    static void serve(const std::string& filePath, int portPipe);

    pid_t child_ = -1;
    int port_ = 0;
};

} // namespace zeb::bench
