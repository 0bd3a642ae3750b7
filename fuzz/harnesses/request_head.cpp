// Bytes a local process writes to the program's local server: request lines, heads, targets,
// bodies and several requests on one connection, answered by the real server with its route
// table, access guard and start folder. "@SESSION@" in the input becomes the session header
// line the web views send and "@PORT@" the server's port, so that admitted requests are
// reached too. Every connection must be answered or closed; one that hangs is a fault.
#include "FuzzProfile.h"

#include "core/AppDirectories.h"
#include "core/DeviceStorageManager.h"
#include "core/LocalSessionHeader.h"
#include "server/RequestProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0) {
        std::abort();
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        return fd;
    }
    // Interrupted by libFuzzer's alarm, the connection goes on being made.
    int failure = errno;
    if (failure == EINTR) {
        pollfd writable{fd, POLLOUT, 0};
        while (poll(&writable, 1, -1) < 0 && errno == EINTR) {
        }
        socklen_t length = sizeof failure;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length);
    }
    if (failure != 0) {
        std::abort();
    }
    return fd;
}

// Writes what the server takes; the server may close early, after refusing a request.
void sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        auto n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

// Waits until `fd` is readable; false once `deadline` passes. libFuzzer's timeout alarm
// interrupts the wait now and then, which is no answer.
bool readableBefore(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd ready{fd, POLLIN, 0};
        int result = poll(&ready, 1, static_cast<int>(left.count()));
        if (result > 0) {
            return true;
        }
        if (result < 0 && errno != EINTR) {
            return false;
        }
    }
}

// Reads until the server closes the connection, which it does once it has answered a client
// that shut its side. Its timeouts for slow heads and idle connections are a few seconds, so
// waiting far longer than those means it hangs.
std::string readUntilClosed(int fd) {
    std::string answer;
    char buffer[16384];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        if (!readableBefore(fd, deadline)) {
            std::fprintf(stderr, "the local server neither answered nor closed the connection\n");
            std::abort();
        }
        auto n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return answer;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
}

// The server of a profile of its own, with the settings it keeps its port in.
zeb::RequestProxy& localServer() {
    static auto* proxy = [] {
        zeb::fuzz::FuzzProfile::shared();
        static auto* settings = new zeb::DeviceStorageManager(zeb::AppDirectories::settingsFile());
        (void)settings;
        return &zeb::RequestProxy::shared();
    }();
    return *proxy;
}

} // namespace

// libsoup and GLib keep no frame pointers: without the slow unwinder a leak report would stop at
// g_malloc, and libsoup's own leaks (suppressed by name) could not be told from ours.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& server = localServer();
    std::string request(reinterpret_cast<const char*>(data), size);
    replaceAll(request, "@SESSION@", std::string(zeb::localSessionHeader) + ": " + server.sessionToken() + "\r\n");
    replaceAll(request, "@PORT@", std::to_string(server.port()));

    int fd = connectTo(server.port());
    sendAll(fd, request);
    shutdown(fd, SHUT_WR);
    auto answer = readUntilClosed(fd);
    close(fd);
    // Whatever was asked, what comes back is HTTP responses and nothing else.
    if (!answer.empty() && answer.rfind("HTTP/1.", 0) != 0) {
        std::fprintf(stderr, "not an HTTP answer: %.80s\n", answer.c_str());
        std::abort();
    }
    return 0;
}
