/*
 * Runs nginx serving a folder on a free loopback port for the lifetime of the object.
 * `locateBinary` tries the installed executable, then one in the cache folder, and otherwise runs
 * the fetch command and checks the cache folder again. The constructor chooses a port, writes a
 * configuration that keeps the pid file and every temporary path in the work folder, starts nginx
 * in the foreground, and polls the port until it accepts connections. `pid_` is set once the
 * process has started, so the destructor stops it even when `port_` stayed empty because it never
 * accepted.
 */
#include "NginxServer.h"

#include "core/files/FileContents.h"

#include <glib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace zeb::bench {
namespace {

// Binding to port 0 lets the kernel choose a free port, which getsockname reads back; the probe is
// closed so that nginx can bind the port.
int freeLoopbackPort() {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

// Succeeds once something is listening on the port.
bool accepts(int port) {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return connected;
}

// "daemon off" keeps nginx in the foreground, so the spawned process is the one the destructor
// stops. The temporary paths all sit in the work folder, and the large keepalive_requests keeps
// the load generator's keep-alive connections open for a whole run. Only the listed extensions get
// a content type.
std::string configuration(const std::string& rootFolder, const std::string& workFolder, int port) {
    std::string temporary;
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        temporary += std::string("  ") + kind + "_temp_path " + workFolder + "/" + kind + ";\n";
    }
    return "daemon off;\nworker_processes 1;\npid " + workFolder + "/nginx.pid;\nerror_log stderr warn;\n"
           "events { worker_connections 1024; }\n"
           "http {\n  access_log off;\n  sendfile on;\n  tcp_nodelay on;\n  keepalive_requests 100000000;\n" +
           temporary + "  types { application/javascript js; text/html html; text/css css; image/bmp bmp; }\n"
           "  server {\n    listen 127.0.0.1:" +
           std::to_string(port) + ";\n    root " + rootFolder + ";\n  }\n}\n";
}

} // namespace

std::optional<std::string> NginxServer::locateBinary(const std::string& cacheFolder) {
    for (const auto& candidate : {std::string("/usr/sbin/nginx"), cacheFolder + "/usr/sbin/nginx"}) {
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    // The fetch command from the build is given the cache folder in single quotes; it counts as a
    // success only if it exits with 0 and the executable is then there.
    std::string command = std::string(ZEB_FETCH_NGINX) + " '" + cacheFolder + "'";
    if (std::system(command.c_str()) == 0 && access((cacheFolder + "/usr/sbin/nginx").c_str(), X_OK) == 0) {
        return cacheFolder + "/usr/sbin/nginx";
    }
    return std::nullopt;
}

NginxServer::NginxServer(const std::string& binary, const std::string& rootFolder, const std::string& workFolder) {
    std::filesystem::create_directories(workFolder);
    int port = freeLoopbackPort();
    auto configurationFile = workFolder + "/nginx.conf";
    FileContents::writeAtomically(configurationFile, configuration(rootFolder, workFolder, port));
    // The argument vector ends in a null. "-e stderr" sends errors to stderr even before the
    // configuration is read, and "-p" makes the work folder nginx's prefix.
    gchar* argv[] = {const_cast<gchar*>(binary.c_str()),    const_cast<gchar*>("-e"),
                     const_cast<gchar*>("stderr"),          const_cast<gchar*>("-p"),
                     const_cast<gchar*>(workFolder.c_str()), const_cast<gchar*>("-c"),
                     const_cast<gchar*>(configurationFile.c_str()), nullptr};
    GPid pid = 0;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the child for the destructor's waitpid. If the spawn fails,
    // `pid_` stays -1 and `port_` stays empty.
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr)) {
        return;
    }
    pid_ = pid;
    // Up to 100 attempts 50 ms apart, about five seconds, before giving up with no port.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (accepts(port)) {
            port_ = port;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

NginxServer::~NginxServer() {
    if (pid_ > 0) {
        // SIGTERM, then waitpid, so that nginx has exited before the destructor returns.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

} // namespace zeb::bench
