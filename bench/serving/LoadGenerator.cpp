/*
 * Drives the closed loop declared in the header with epoll on one thread. `run` opens every
 * connection, sends each one's first request, then waits for readiness and, as each response
 * completes, records its latency and sends the next request on the same connection. Each
 * Connection holds its socket, its place in the target cycle, the bytes read so far and when its
 * request went out. The epoll event carries a pointer to that Connection, so the objects must stay
 * where they are until the loop ends. `completeResponse` decides when a response is whole, and the
 * latencies are sorted at the end for the median and the 99th percentile.
 */
#include "LoadGenerator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <strings.h>

namespace zeb::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Connection {
    int socket = -1;
    // Set to the connection's index in `run`, so the connections start on different targets and
    // then advance one target per request.
    size_t nextTarget = 0;
    std::string received;
    Clock::time_point sentAt;
};

// TCP_NODELAY keeps the small requests from being held back by Nagle's algorithm. The connect is
// made while the socket still blocks; the socket is switched to non-blocking only afterwards, so
// that reads in the loop return EAGAIN instead of stalling.
int connectTo(int port) {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);
    return socket;
}

// The length of a complete response at the front of the buffer and its status; 0 while incomplete.
size_t completeResponse(const std::string& buffer, int& status) {
    // The head ends at the first blank line; until it has arrived, nothing about the response is
    // known.
    size_t headEnd = buffer.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        return 0;
    }
    // The status code follows "HTTP/1.1 ", which is nine characters, so "HTTP/1.1 200 OK" gives
    // 200.
    status = std::atoi(buffer.c_str() + 9);
    size_t length = 0;
    // Walks the header lines from the one after the status line up to the head's end. The match is
    // case-insensitive, a later Content-Length overrides an earlier one, and a missing one means
    // an empty body.
    for (size_t line = buffer.find("\r\n") + 2; line < headEnd; line = buffer.find("\r\n", line) + 2) {
        if (strncasecmp(buffer.c_str() + line, "Content-Length:", 15) == 0) {
            length = std::strtoul(buffer.c_str() + line + 15, nullptr, 10);
        }
    }
    // For example, if the blank line starts at 120, the head takes 124 bytes; with Content-Length
    // 1024 the total is 1148, and 0 is returned until that many bytes are buffered.
    size_t total = headEnd + 4 + length;
    return buffer.size() >= total ? total : 0;
}

} // namespace

LoadGenerator::LoadGenerator(int port, std::vector<std::string> targets, std::string headers)
    : port_(port), targets_(std::move(targets)), headers_(std::move(headers)) {}

LoadGenerator::Result LoadGenerator::run(int connectionCount, double seconds) const {
    int poll = epoll_create1(0);
    std::vector<std::unique_ptr<Connection>> connections;
    // Requests are small enough for one write on a fresh socket buffer.
    auto request = [&](Connection& connection) {
        // The modulo cycles through the targets, so `targets_` must not be empty. The request
        // counts as sent only when one write takes all of it.
        const auto& target = targets_[connection.nextTarget++ % targets_.size()];
        std::string text = "GET " + target + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port_) + "\r\n" +
                           headers_ + "\r\n";
        // Stamped before the write, so the latency includes sending the request.
        connection.sentAt = Clock::now();
        return write(connection.socket, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    };
    for (int index = 0; index < connectionCount; ++index) {
        auto connection = std::make_unique<Connection>();
        connection->socket = connectTo(port_);
        connection->nextTarget = static_cast<size_t>(index);
        request(*connection);
        // Level-triggered EPOLLIN; the pointer lets the loop find the Connection without a lookup.
        epoll_event event{EPOLLIN, {.ptr = connection.get()}};
        epoll_ctl(poll, EPOLL_CTL_ADD, connection->socket, &event);
        connections.push_back(std::move(connection));
    }

    Result result;
    std::vector<double> latencies;
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    epoll_event events[64];
    char buffer[65536];
    while (Clock::now() < end) {
        // The 100 ms timeout lets the loop notice that the time is up even when no response
        // arrives.
        int ready = epoll_wait(poll, events, 64, 100);
        for (int index = 0; index < ready; ++index) {
            auto& connection = *static_cast<Connection*>(events[index].data.ptr);
            // One read per ready event; with level triggering, any data left unread is reported
            // again by the next wait.
            ssize_t count = read(connection.socket, buffer, sizeof buffer);
            if (count <= 0) {
                // EAGAIN and EINTR are skipped. End of stream or any other error replaces the
                // socket inside the same Connection, so the pointer held by epoll stays valid and
                // `nextTarget` continues where it was.
                if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
                    // The server closed the connection: count it and open another.
                    ++result.failures;
                    epoll_ctl(poll, EPOLL_CTL_DEL, connection.socket, nullptr);
                    close(connection.socket);
                    connection.socket = connectTo(port_);
                    connection.received.clear();
                    request(connection);
                    epoll_event event{EPOLLIN, {.ptr = &connection}};
                    epoll_ctl(poll, EPOLL_CTL_ADD, connection.socket, &event);
                }
                continue;
            }
            connection.received.append(buffer, static_cast<size_t>(count));
            int status = 0;
            // Only one request is outstanding per connection, so at most one complete response
            // sits in the buffer at a time.
            if (size_t length = completeResponse(connection.received, status)) {
                latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - connection.sentAt).count());
                ++result.requests;
                // A non-200 answer counts both as a request and as a failure.
                result.failures += status == 200 ? 0 : 1;
                connection.received.erase(0, length);
                if (!request(connection)) {
                    ++result.failures;
                }
            }
        }
    }
    // Responses still in flight when the time runs out are neither timed nor counted.
    for (auto& connection : connections) {
        close(connection->socket);
    }
    close(poll);
    // Divided by the requested duration, not by the time that actually elapsed.
    result.requestsPerSecond = static_cast<double>(result.requests) / seconds;
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        // With 1000 latencies, the median is at index 500 and the p99 at index 990; with a single
        // latency, both come from index 0.
        result.medianMilliseconds = latencies[latencies.size() / 2];
        result.p99Milliseconds = latencies[latencies.size() * 99 / 100];
    }
    return result;
}

} // namespace zeb::bench
