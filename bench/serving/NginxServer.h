#pragma once

#include <optional>
#include <string>

namespace zeb::bench {

// nginx with one worker serving a folder on a loopback port, for as long as the object lives.
class NginxServer {
public:
    // The system's nginx, else one unpacked from the Debian archive into `cacheFolder`.
    static std::optional<std::string> locateBinary(const std::string& cacheFolder);

    NginxServer(const std::string& binary, const std::string& rootFolder, const std::string& workFolder);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // The port it listens on; none when it did not start.
    std::optional<int> port() const { return port_; }

private:
    int pid_ = -1;
    std::optional<int> port_;
};

} // namespace zeb::bench
